/*
 * Edits one camera's motion settings. The constructor reads the camera's alarm row, using defaults
 * when it is missing, and fills the slider, the interval edit and the video window's grid.
 * SetUpPicture gets a picture either by attaching beside a live cell's viewer or by opening the
 * stream itself. accept stores the values only after a rights check. Both accept and reject end in
 * done, which calls Close; Close releases the picture the way it was obtained and asks the
 * top-level window to resume live video.
 */
#include "settings/motion/MotionDlg.h"

#include <QApplication>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <cstring>

#include "core/controls/Edits.h"
#include "core/controls/Prompt.h"
#include "core/controls/Sliders.h"
#include "core/db/Db.h"
#include "core/lang/Language.h"
#include "core/messages/Messages.h"
#include "core/schedule/ScheduleModel.h"
#include "live/EngineLink.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/StreamUrl.h"
#include "live/VideoWnd.h"
#include "settings/schedule/ScheduleRules.h"
#include "users/rights/UserRights.h"

CMotionDlg::CMotionDlg(int cameraId, QWidget* parent) : QDialog(parent), m_nCameraId(cameraId) {
    setProperty("ctrlId", 227);
    setWindowTitle(QStringLiteral("Motion Settings"));
    m_pVideo = new CVideoWnd(this);
    m_pVideo->setProperty("ctrlId", 1128);
    m_pVideo->setFixedSize(544, 264);
    m_pSelectAll = new QPushButton(QStringLiteral("Select All"), this);
    m_pSelectAll->setProperty("ctrlId", 1131);
    m_pClearAll = new QPushButton(QStringLiteral("Clear All"), this);
    m_pClearAll->setProperty("ctrlId", 1125);
    auto* levelLabel = new QLabel(QStringLiteral("Level:"), this);
    levelLabel->setProperty("ctrlId", 1160);
    m_pLevel = new CJumpSliderCtrl(Qt::Horizontal, this);
    m_pLevel->setProperty("ctrlId", 1279);
    m_pLevel->setRange(1, 10);
    m_pLevel->setTickPosition(QSlider::NoTicks);
    auto* gapLabel = new QLabel(QStringLiteral("Detection Interval:"), this);
    gapLabel->setProperty("ctrlId", 1161);
    m_pGap = new CFilterEdit(this);
    m_pGap->setProperty("ctrlId", 1127);
    m_pGap->SetFilter(3, CFilterEdit::FILTER_DIGITS);
    m_pGap->setFixedWidth(60);
    auto* seconds = new QLabel(QStringLiteral("seconds"), this);
    seconds->setProperty("ctrlId", 1162);
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setProperty("ctrlId", 1);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setProperty("ctrlId", 2);
    // With auto-default and default off, Enter presses no button; keyPressEvent also swallows
    // Enter and Escape.
    for (QPushButton* b : {m_pSelectAll, m_pClearAll, m_pOk, m_pCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* group = new QGroupBox(QStringLiteral("Motion Detection"), this);
    group->setProperty("ctrlId", 1159);
    auto* gl = new QHBoxLayout(group);
    gl->addWidget(m_pSelectAll);
    gl->addWidget(m_pClearAll);
    gl->addWidget(levelLabel);
    gl->addWidget(m_pLevel, 1);
    gl->addWidget(gapLabel);
    gl->addWidget(m_pGap);
    gl->addWidget(seconds);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_pVideo, 0, Qt::AlignLeft | Qt::AlignTop);
    top->addWidget(group);
    top->addLayout(buttons);

    AlarmRecord alarm{};
    alarm.cameraid = cameraId;
    // If the read fails, the dialog falls back to a zeroed record that keeps only the camera id,
    // so it opens with defaults.
    if (DbGetAlarmByCameraId(&alarm) != 0) {
        alarm = AlarmRecord{};
        alarm.cameraid = cameraId;
    }
    m_pGap->setText(AlarmEditShown(AlarmEdit::MotionGap, alarm.motiongap));
    int level = alarm.level;
    // The stored level is clamped to the slider's 1-10 range, and 0 or a negative value shows as
    // 5. For example, 12 shows as 10 and 0 shows as 5.
    if (level > 10)
        level = 10;
    if (level <= 0)
        level = 5;
    m_pLevel->setValue(level);
    // The tip names the level under the cursor, and follows while the slider moves.
    m_pLevel->installEventFilter(this);
    connect(m_pLevel, &QSlider::valueChanged, this, [this](int) {
        if (QToolTip::isVisible())
            ShowLevelTip(QCursor::pos());
    });

    // SetUpPicture can add the camera to the engine and open its stream, so the wait cursor covers
    // it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetUpPicture();
    QApplication::restoreOverrideCursor();
    char grid[kMotionCells];
    // Cells that the stored block does not set stay '0'.
    std::memset(grid, '0', sizeof grid);
    MotionBlockToGrid(alarm.block, grid);
    m_pVideo->SetMotionEdit(1, grid);

    connect(m_pSelectAll, &QPushButton::clicked, this, [this]() { m_pVideo->FillMotionGrid(true); });
    connect(m_pClearAll, &QPushButton::clicked, this, [this]() { m_pVideo->FillMotionGrid(false); });
    connect(m_pOk, &QPushButton::clicked, this, &CMotionDlg::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Translation runs last so that every widget made above is covered.
    TranslateWindow(this, QStringLiteral("MOTIONDLG"));
}

CMotionDlg::~CMotionDlg() {
    Close();
}

void CMotionDlg::SetUpPicture() {
    CameraRecord camera{};
    DeviceRecord device{};
    DbGetCameraById(m_nCameraId, &camera);
    DbGetDeviceByCameraId(m_nCameraId, &device);
    // The device name is read up to 63 bytes or its first NUL.
    const std::string name(device.name, strnlen(device.name, 63));
    CIpCamera* cam = live::eng::GetIpCamera(m_nCameraId);
    if (cam == nullptr) {
        const bool p2p = live::IsType(camera, live::kCameraTypeP2P);
        cam = live::eng::AddIpCamera(m_nCameraId, name, camera.ip, p2p);
        if (cam != nullptr) {
            live::eng::InitP2pCam(cam, camera.ip, camera.username, camera.password);
            // The record file length comes from the stored index: index 0 gives 300 seconds and
            // index 2 gives 900.
            live::eng::SetMaxFileSec(cam, DbGetRecordLengthIndex() * 300 + 300);
            ProfileRecord profile{};
            profile.cameraid = m_nCameraId;
            DbGetRecordProfile(&profile);
            // The stored URL carries no credentials: the stream URL is built as the Live page
            // builds it, with user and password inserted percent-encoded.
            const QString url = CLiveDlg::BuildStreamUrl(camera, profile);
            live::eng::SetSmoothStream(cam, g_nSmoothMode.load());
            live::eng::OpenMainStreamVideo(cam, url.toStdString(), g_bD3DOutput.load() != 0);
        }
    }
    m_pVideo->SetTitleUtf8(name.c_str());
    // m_bExtraViewer records which way the picture was obtained, so Close can release it the same
    // way.
    if (cam != nullptr && live::eng::HasPrimaryCallback(cam)) {
        // A live cell shows the camera: the picture is shared with it, never taken from it.
        m_bExtraViewer = true;
        m_pVideo->AttachViewer(cam);
        m_pVideo->SetState(CVideoWnd::kStateConnecting);
    } else if (cam != nullptr) {
        m_pVideo->StartLive(this, cam, true);
        m_pVideo->SelectStream(0, false);
    }
    m_pVideo->m_nAspectMode = 0;
}

void CMotionDlg::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Accepting the key keeps QDialog's own handler from running, which would reject on
            // Escape or press a default button on Enter.
            e->accept();
            return;
        default:
            QDialog::keyPressEvent(e);
    }
}

void CMotionDlg::accept() {
    // Without the rights, the dialog stays open and nothing is stored.
    if (CheckUserRights(this) == 0)
        return;
    // Only the camera id, interval, level and block are set; every other field stays zero.
    AlarmRecord rec{};
    rec.cameraid = m_nCameraId;
    rec.motiongap = AlarmEditValue(AlarmEdit::MotionGap, m_pGap->text());
    rec.level = m_pLevel->value();
    MotionGridToBlock(m_pVideo->MotionGrid(), rec.block);
    // On a failed save, the dialog stays open so the user can retry or cancel.
    if (SaveAlarmMotion(&rec) != 0) {
        ShowPrompt(this, PromptText(900064, "Failed!"));
        return;
    }
    QDialog::accept();
}

void CMotionDlg::done(int r) {
    // Close runs before the dialog closes, so the picture is released first; m_bClosed keeps the
    // destructor's later call from repeating it.
    Close();
    QDialog::done(r);
}

void CMotionDlg::Close() {
    if (m_bClosed)
        return;
    m_bClosed = true;
    if (m_bExtraViewer) {
        m_pVideo->DetachViewer();
    } else {
        m_pVideo->StopLiveVideo(0, false);
    }
    QWidget* frame = parentWidget();
    // Walks up to the top-level ancestor, which receives UWM_RESUME_LIVE.
    while (frame != nullptr && frame->parentWidget() != nullptr)
        frame = frame->parentWidget();
    PostUwm(frame, UWM_RESUME_LIVE, 0, 0);
}

void CMotionDlg::ShowLevelTip(const QPoint& global) {
    // The tip shows the value under the cursor, not the slider's current value.
    const int level = m_pLevel->PosFromPoint(m_pLevel->mapFromGlobal(global));
    QToolTip::showText(global, QString::number(level), m_pLevel);
}

bool CMotionDlg::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_pLevel && e->type() == QEvent::ToolTip) {
        ShowLevelTip(static_cast<QHelpEvent*>(e)->globalPos());
        // Returning true consumes the event, so no default tip is shown as well.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}
