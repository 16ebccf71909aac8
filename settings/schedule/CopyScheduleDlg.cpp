/*
 * Lets the operator choose which parts of one camera's schedule to copy and which cameras receive
 * them, then hands that choice to CopySchedules. The tree is filled with check boxes and without
 * the source camera. OnItemChanged, the Select All handler and the item-click handler share
 * m_bInChange and m_bToggledByBox. These keep programmatic check changes from cascading, and let a
 * click on a label toggle the item like a click on its box. Save keeps the dialog open and shows a
 * success or failure prompt.
 */
#include "settings/schedule/CopyScheduleDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/controls/Prompt.h"
#include "core/lang/Language.h"
#include "core/messages/Messages.h"
#include "live/SchedulePushInUse.h"
#include "settings/schedule/CameraTree.h"
#include "settings/schedule/ScheduleRules.h"

CCopyScheduleDlg::CCopyScheduleDlg(int type, int sourceCameraId, QWidget* parent)
    : QDialog(parent), m_nType(type), m_nSource(sourceCameraId) {
    setProperty("ctrlId", 453);
    setWindowTitle(QStringLiteral("Copy Schedule"));
    m_pTree = new QTreeWidget(this);
    m_pTree->setProperty("ctrlId", 1033);
    m_pAction = new QCheckBox(QStringLiteral("Alarm Action"), this);
    m_pAction->setProperty("ctrlId", 1288);
    m_pEnable = new QCheckBox(QStringLiteral("Enable"), this);
    m_pEnable->setProperty("ctrlId", 1286);
    m_pMotion = new QCheckBox(QStringLiteral("Motion Area"), this);
    m_pMotion->setProperty("ctrlId", 1287);
    m_pSelectAll = new QCheckBox(QStringLiteral("Select All"), this);
    m_pSelectAll->setProperty("ctrlId", 1284);
    auto* caption = new QLabel(PromptText(100050, "Copy to other devices."), this);
    m_pSave = new QPushButton(QStringLiteral("Save"), this);
    m_pSave->setProperty("ctrlId", 1);
    m_pSave->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setProperty("ctrlId", 2);
    // The texts of this dialog are green.
    setStyleSheet(QStringLiteral("QCheckBox, QLabel, QGroupBox { color: rgb(0,150,0); }"));

    auto* params = new QGroupBox(QStringLiteral("Select parameters:"), this);
    params->setProperty("ctrlId", 1282);
    auto* pl = new QHBoxLayout(params);
    pl->addWidget(m_pAction);
    pl->addWidget(m_pEnable);
    pl->addWidget(m_pMotion);
    auto* devices = new QGroupBox(QStringLiteral("Select device(s):"), this);
    devices->setProperty("ctrlId", 1283);
    auto* dl = new QVBoxLayout(devices);
    dl->addWidget(m_pSelectAll);
    dl->addWidget(m_pTree);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(caption);
    buttons->addStretch();
    buttons->addWidget(m_pSave);
    buttons->addWidget(m_pCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(params);
    top->addWidget(devices);
    top->addLayout(buttons);

    FillCameraTree(m_pTree, m_nSource, true);
    // For record copies only the enable option applies, so the alarm-action and motion boxes are
    // hidden; accept ignores them too unless the type is 2.
    if (m_nType == 1) {
        m_pMotion->hide();
        m_pAction->hide();
    }
    connect(m_pTree, &QTreeWidget::itemChanged, this, &CCopyScheduleDlg::OnItemChanged);
    connect(m_pSelectAll, &QCheckBox::clicked, this, [this](bool on) {
        // While the flag is raised, the itemChanged signals from these setCheckState calls return
        // early in OnItemChanged instead of touching parents and Select All.
        m_bInChange = true;
        for (int g = 0; g < m_pTree->topLevelItemCount(); ++g) {
            QTreeWidgetItem* group = m_pTree->topLevelItem(g);
            group->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
            for (int c = 0; c < group->childCount(); ++c)
                group->child(c)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        }
        m_bInChange = false;
    });
    // A click on a name toggles its box as a click on the box does (the box itself has already
    // toggled by the time the click is reported).
    connect(m_pTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // If OnItemChanged did not run first, the box was not hit, so the click landed on the text
        // and the state is flipped here. That flip fires itemChanged and runs OnItemChanged as a
        // box click would.
        if (!m_bToggledByBox)
            item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        m_bToggledByBox = false;
    });
    connect(m_pSave, &QPushButton::clicked, this, &CCopyScheduleDlg::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateWindow(this, QStringLiteral("COPYSCHEDULEDLG"));
}

void CCopyScheduleDlg::OnItemChanged(QTreeWidgetItem* item) {
    if (m_bInChange)
        return;
    // Tells the itemClicked handler that follows that the box already toggled, so it does not flip
    // the state back.
    m_bToggledByBox = true;
    m_bInChange = true;
    // Example: unticking a camera clears Select All and unticks its group. Because m_bInChange is
    // set, the group's own itemChanged is ignored, so its other cameras keep their ticks. Ticking
    // a camera never ticks its group.
    const Qt::CheckState s = item->checkState(0);
    // A group's check drives its cameras; clearing a camera clears its group and Select All.
    for (int c = 0; c < item->childCount(); ++c)
        item->child(c)->setCheckState(0, s);
    if (s == Qt::Unchecked) {
        m_pSelectAll->setChecked(false);
        if (QTreeWidgetItem* parent = item->parent())
            parent->setCheckState(0, Qt::Unchecked);
    }
    m_bInChange = false;
}

void CCopyScheduleDlg::accept() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CopyOptions options;
    options.enable = m_pEnable->isChecked();
    // Alarm-only options are forced false for record copies even if the hidden boxes were ticked.
    options.action = m_nType == 2 && m_pAction->isChecked();
    options.motion = m_nType == 2 && m_pMotion->isChecked();
    // The main window is the top of the parent chain.
    QWidget* frame = parentWidget();
    while (frame != nullptr && frame->parentWidget() != nullptr)
        frame = frame->parentWidget();
    const bool record = m_nType == 1;
    // The callback gets each target's enable value, read back after its rows are written. It
    // pushes the record or alarm schedule and posts the matching enable-changed message with the
    // value and the camera id.
    const int rc = CopySchedules(
        record ? CopyKind::Record : CopyKind::Alarm, m_nSource, CheckedCameraIds(m_pTree), options,
        [record, frame](int id, int enable) {
            record ? live::PushRecordSchedule(id, enable) : live::PushAlarmSchedule(id, enable);
            PostUwm(frame, record ? UWM_RECORD_ENABLE_CHANGED : UWM_ALARM_ENABLE_CHANGED, enable, id);
        });
    QApplication::restoreOverrideCursor();
    // A nonzero result means the copy stopped at the first failing target; targets handled before
    // it stay written and pushed.
    ShowPrompt(this, rc == 0 ? PromptText(900094, "Successfully.") : PromptText(900064, "Failed!"));
}
