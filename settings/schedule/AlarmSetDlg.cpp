/*
 * Builds the alarm form of the schedule dialog. The constructor passes the alarm template to
 * CScheduleSetDlg and gives BuildCommon the action group made by BuildActions: force decode,
 * capture, record and audio actions, and a button that opens CMotionDlg. LoadExtra and SaveExtra
 * move these settings between the widgets and the camera's alarm and camera rows. WriteEnable,
 * Push and NotifyMessage supply the alarm enable write, the engine push and the notice message.
 * UpdateActionStates enables each edit only while the schedule is on and its action is checked.
 */
#include "settings/schedule/AlarmSetDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSoundEffect>
#include <QUrl>

#include "core/controls/Edits.h"
#include "core/controls/Prompt.h"
#include "core/controls/SpinButtons.h"
#include "core/db/Db.h"
#include "core/messages/Messages.h"
#include "core/schedule/ScheduleModel.h"
#include "live/EngineLink.h"
#include "live/SchedulePushInUse.h"
#include "live/worker/CameraRows.h"
#include "os/ProgramDir.h"
#include "settings/motion/MotionDlg.h"
#include "settings/schedule/ScheduleRules.h"

namespace {

// The unit after a record time, translated under id.
QLabel* Seconds(QWidget* parent, unsigned id) {
    auto* l = new QLabel(QStringLiteral("second(s)"), parent);
    l->setProperty("ctrlId", id);
    return l;
}

CFilterEdit* MakeEdit(QWidget* parent, int id, int maxChars, int maxValue, AlarmEdit kind) {
    auto* e = new CFilterEdit(parent);
    e->setProperty("ctrlId", id);
    // The filter accepts only digits, up to maxChars characters and a value of at most maxValue.
    e->SetFilter(maxChars, CFilterEdit::FILTER_DIGITS_MAX);
    e->SetMaxValue(maxValue);
    e->setFixedWidth(60);
    // Any text is normalized with FixAlarmEditText. setText re-emits textChanged, and the
    // comparison keeps that second pass from setting the text again.
    QObject::connect(e, &QLineEdit::textChanged, e, [e, kind](const QString& t) {
        const QString fixed = FixAlarmEditText(kind, t);
        if (fixed != t)
            e->setText(fixed);
    });
    return e;
}

// The edit with its up-down control on its right.
QWidget* WithSpin(QWidget* parent, CFilterEdit* edit, CSpinButtons* spin) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(1);
    // Both widgets are moved into the container, so the grid cell holds them as one piece with no
    // margins.
    edit->setParent(w);
    spin->setParent(w);
    h->addWidget(edit);
    h->addWidget(spin);
    h->addStretch(1);
    return w;
}

CSpinButtons* MakeSpin(CFilterEdit* edit, int id, int minimum, int maximum) {
    // The spin is bound to its edit and steps within minimum to maximum.
    auto* spin = new CSpinButtons(edit, minimum, maximum);
    spin->setProperty("ctrlId", id);
    return spin;
}

}  // namespace

CAlarmSetDlg::CAlarmSetDlg(QWidget* parent) : CScheduleSetDlg(kTemplateAlarm, parent) {
    setProperty("ctrlId", 213);
    setWindowTitle(QStringLiteral("Alarm Schedule"));
    // BuildActions is evaluated as an argument, so the action widgets exist before BuildCommon
    // places them; Start comes last.
    BuildCommon(QStringLiteral("Alarm Schedule:"), 1168, BuildActions());
    Start(QStringLiteral("ALARMSETDLG"));
}

QWidget* CAlarmSetDlg::BuildActions() {
    auto* box = new QGroupBox(this);
    box->setProperty("ctrlId", 1255);
    m_pMotion = new QPushButton(QStringLiteral("Set Motion Blocks"), box);
    m_pMotion->setProperty("ctrlId", 1124);
    m_pForce = new QCheckBox(
        QStringLiteral("The alarm still could be triggered even when there is no live view."), box);
    m_pForce->setProperty("ctrlId", 1261);
    auto* caption = new QLabel(QStringLiteral("Alarm Action:"), box);
    caption->setProperty("ctrlId", 1169);
    m_pCapture = new QCheckBox(QStringLiteral("Capture Image"), box);
    m_pCapture->setProperty("ctrlId", 1084);
    m_pImageNum = MakeEdit(box, 1093, 2, 5, AlarmEdit::ImageCount);
    auto* perSecond = new QLabel(QStringLiteral("images per second"), box);
    perSecond->setProperty("ctrlId", 1170);
    m_pRecord = new QCheckBox(QStringLiteral("Record Video"), box);
    m_pRecord->setProperty("ctrlId", 1086);
    auto* preLabel = new QLabel(QStringLiteral("Pre Record:"), box);
    preLabel->setProperty("ctrlId", 1164);
    m_pPre = MakeEdit(box, 1095, 1, 9, AlarmEdit::PreRecord);
    auto* postLabel = new QLabel(QStringLiteral("Post Record:"), box);
    postLabel->setProperty("ctrlId", 1165);
    m_pPost = MakeEdit(box, 1091, 4, 1800, AlarmEdit::PostRecord);
    m_pImageSpin = MakeSpin(m_pImageNum, 1094, 1, 10);
    m_pPostSpin = MakeSpin(m_pPost, 1092, 1, 1800);
    m_pPreSpin = MakeSpin(m_pPre, 1096, 0, 9);
    m_pAudio = new QCheckBox(QStringLiteral("Play Audio"), box);
    m_pAudio->setProperty("ctrlId", 1088);
    m_pSound = new QComboBox(box);
    m_pSound->setProperty("ctrlId", 1204);
    m_pSound->addItems({QStringLiteral("AlarmAudio1.wav"), QStringLiteral("AlarmAudio2.wav")});
    m_pPlay = new QPushButton(QStringLiteral("Play"), box);
    m_pPlay->setProperty("ctrlId", 1258);

    auto* g = new QGridLayout(box);
    g->addWidget(m_pMotion, 0, 0);
    g->addWidget(m_pForce, 0, 1, 1, 5);
    g->addWidget(caption, 1, 0);
    g->addWidget(m_pCapture, 2, 0);
    g->addWidget(WithSpin(box, m_pImageNum, m_pImageSpin), 2, 1);
    g->addWidget(perSecond, 2, 2, 1, 2);
    g->addWidget(m_pRecord, 3, 0);
    g->addWidget(preLabel, 3, 1);
    g->addWidget(WithSpin(box, m_pPre, m_pPreSpin), 3, 2);
    g->addWidget(Seconds(box, 1414), 3, 3);
    g->addWidget(postLabel, 3, 4);
    g->addWidget(WithSpin(box, m_pPost, m_pPostSpin), 3, 5);
    g->addWidget(Seconds(box, 1415), 3, 6);
    g->addWidget(m_pAudio, 4, 0);
    g->addWidget(m_pSound, 4, 1, 1, 2);
    g->addWidget(m_pPlay, 4, 3);

    // These defaults apply until a camera is loaded: one image, 30 seconds of post-record and no
    // pre-record.
    m_pImageNum->setText(QStringLiteral("1"));
    m_pPost->setText(QStringLiteral("30"));
    m_pPre->setText(QStringLiteral("0"));
    for (QCheckBox* c : {m_pCapture, m_pRecord, m_pAudio}) {
        // clicked fires only on a user action, so setChecked in LoadExtra does not mark the dialog
        // changed.
        connect(c, &QCheckBox::clicked, this, [this]() {
            MarkChanged();
            UpdateActionStates();
        });
    }
    connect(m_pForce, &QCheckBox::clicked, this, [this]() { MarkChanged(); });
    // Unlike textChanged, textEdited ignores setText, so loading or fixing the text marks nothing.
    for (CFilterEdit* e : {m_pImageNum, m_pPost, m_pPre})
        connect(e, &QLineEdit::textEdited, this, [this]() { MarkChanged(); });
    for (CSpinButtons* spin : {m_pImageSpin, m_pPostSpin, m_pPreSpin})
        connect(spin, &CSpinButtons::Stepped, this, [this]() { MarkChanged(); });
    connect(m_pSound, &QComboBox::activated, this, [this]() { MarkChanged(); });
    connect(m_pMotion, &QPushButton::clicked, this, [this]() { OnSetMotionBlocks(); });
    connect(m_pPlay, &QPushButton::clicked, this, [this]() { OnPlay(); });
    UpdateActionStates();
    return box;
}

void CAlarmSetDlg::UpdateActionStates() {
    // With no enable check box, the actions count as on. Example: with the schedule on and Record
    // checked, both record edits are enabled; unchecking Record or turning the schedule off
    // disables them.
    const bool on = EnableCheck() == nullptr || EnableCheck()->isChecked();
    m_pImageNum->setEnabled(on && m_pCapture->isChecked());
    m_pPre->setEnabled(on && m_pRecord->isChecked());
    m_pPost->setEnabled(on && m_pRecord->isChecked());
    m_pSound->setEnabled(on && m_pAudio->isChecked());
    // Play follows only the audio check, so a sound can be tried while the schedule is off.
    m_pPlay->setEnabled(m_pAudio->isChecked());
}

void CAlarmSetDlg::UpdateEnableStates(bool on) {
    // The base's widgets are set first, then the action check boxes, then the edits, whose state
    // also depends on the checks.
    CScheduleSetDlg::UpdateEnableStates(on);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pMotion, m_pForce, m_pCapture, m_pRecord, m_pAudio})
        w->setEnabled(on);
    UpdateActionStates();
}

void CAlarmSetDlg::LoadExtra(int cameraId) {
    AlarmRecord a{};
    a.cameraid = cameraId;
    // A camera without an alarm row shows a zeroed record.
    if (DbGetAlarmByCameraId(&a) != 0) {
        a = AlarmRecord{};
        a.cameraid = cameraId;
    }
    m_pImageNum->setText(AlarmEditShown(AlarmEdit::ImageCount, a.imagenum));
    m_pPost->setText(AlarmEditShown(AlarmEdit::PostRecord, a.videoduration));
    m_pPre->setText(QString::number(a.videopresave));
    m_pCapture->setChecked(a.enableimage != 0);
    m_pRecord->setChecked(a.enablevideo != 0);
    m_pAudio->setChecked(a.enableaudio != 0);
    // Sound type 0 selects the first file; any other value selects the second.
    m_pSound->setCurrentIndex(a.soundtype == 0 ? 0 : 1);
    CameraRecord cam{};
    // The box is checked only when the camera row is read and its forcedecode is exactly 1.
    m_pForce->setChecked(DbGetCameraById(cameraId, &cam) == 0 && cam.forcedecode == 1);
    UpdateActionStates();
}

int CAlarmSetDlg::SaveExtra(int cameraId) {
    const int force = m_pForce->isChecked() ? 1 : 0;
    // A failed force-decode write returns -1 before the alarm actions are stored.
    if (DbSetCameraForceDecode(cameraId, force) != 0)
        return -1;
    // The Live page's poll must not act on the flag it kept until the save's notice arrives: it
    // would stop the decoding started below.
    live::InvalidateCameraRows();
    // Decoding starts at once only for a camera the engine holds; unchecking the box does not stop
    // decoding here.
    if (force == 1) {
        if (CIpCamera* cam = live::eng::GetIpCamera(cameraId))
            live::eng::ForceDecode(cam, true, false);
    }
    AlarmRecord a{};
    a.cameraid = cameraId;
    a.enableimage = m_pCapture->isChecked() ? 1 : 0;
    a.enablevideo = m_pRecord->isChecked() ? 1 : 0;
    a.enableaudio = m_pAudio->isChecked() ? 1 : 0;
    a.imagenum = AlarmEditValue(AlarmEdit::ImageCount, m_pImageNum->text());
    a.videoduration = AlarmEditValue(AlarmEdit::PostRecord, m_pPost->text());
    a.videopresave = AlarmEditValue(AlarmEdit::PreRecord, m_pPre->text());
    // An empty combo, with index -1, also stores 0.
    a.soundtype = m_pSound->currentIndex() <= 0 ? 0 : 1;
    return SaveAlarmActions(&a);
}

int CAlarmSetDlg::WriteEnable(int cameraId, int value) {
    return DbSetCameraAlarmEnable(cameraId, value);
}

int CAlarmSetDlg::Push(int cameraId, int enable) {
    // The engine receives the camera's alarm schedule together with the enable value.
    return live::PushAlarmSchedule(cameraId, enable);
}

int CAlarmSetDlg::NotifyMessage() const {
    return UWM_ALARM_ENABLE_CHANGED;
}

void CAlarmSetDlg::OnSetMotionBlocks() {
    // A negative current camera means none is selected.
    if (CurrentCamera() < 0) {
        ShowPrompt(this, PromptText(100001, "Please Select a Camera."));
        return;
    }
    // The dialog is marked changed before the motion dialog opens, whatever that dialog's outcome;
    // CMotionDlg stores its own values on OK.
    MarkChanged();
    CMotionDlg dlg(CurrentCamera(), this);
    dlg.exec();
}

void CAlarmSetDlg::OnPlay() {
    const QString file = QString::fromUtf8(AlarmSoundFile(m_pSound->currentIndex() <= 0 ? 0 : 1));
    // Each click makes a new effect parented to this dialog. It deletes itself once playback
    // stops, and one that never plays is freed with the dialog.
    auto* effect = new QSoundEffect(this);
    connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying())
            effect->deleteLater();
    });
    // The path comes from OsProgramPath for the chosen file name.
    effect->setSource(QUrl::fromLocalFile(QString::fromStdString(OsProgramPath(file.toStdString()))));
    effect->play();
}
