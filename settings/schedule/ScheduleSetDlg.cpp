/*
 * Base dialog shared by the record and alarm schedule dialogs: a camera tree on the left, and on
 * the right the Enable check, the week table and the buttons. Selecting a tree item sets
 * m_nCurrent, and LoadCurrent then reads that camera's enable flag, the derived dialog's extra
 * settings and its week rows from the database into the controls. Save writes the enable flag, the
 * extras and the week schedule, then pushes the camera through the derived Push and posts the
 * derived notify message. m_bApplied tells accept whether Apply already saved the shown state, and
 * every load or edit clears it. The derived dialog calls BuildCommon before Start, because Start
 * fills the tree that BuildCommon creates.
 */
#include "settings/schedule/ScheduleSetDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/lang/Language.h"
#include "core/messages/Messages.h"
#include "core/schedule/ScheduleModel.h"
#include "settings/schedule/CameraTree.h"
#include "settings/schedule/CopyScheduleDlg.h"
#include "settings/schedule/ScheduleListCtrl.h"
#include "settings/schedule/TemplateDlg.h"
#include "users/rights/UserRights.h"

namespace {

// Command ids stored on the context menu actions as the "cmdId" property; OnTreeMenu compares the
// chosen QAction pointers and never reads these values.
constexpr int kCmdEnable = 32896;
constexpr int kCmdEnableAll = 32894;
constexpr int kCmdDisableAll = 32895;

}  // namespace

CScheduleSetDlg::CScheduleSetDlg(int templateType, QWidget* parent)
    : QDialog(parent), m_nType(templateType) {}

// Creates every shared control and the layout: the tree on the left, and on the right the caption
// row, the table, the optional extra widget and the buttons. The table gets its type through
// InitScheduleList before it is sized. Its minimum height fits seven rows of font height plus 10
// each, plus the header height and 30.
void CScheduleSetDlg::BuildCommon(const QString& caption, int captionId, QWidget* extra) {
    m_pTree = new QTreeWidget(this);
    m_pTree->setProperty("ctrlId", 1033);
    m_pTree->setFixedWidth(200);
    m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pList = new CScheduleListCtrl(this);
    m_pList->InitScheduleList(m_nType);
    m_pList->setMinimumSize(700,
                            7 * (fontMetrics().height() + 10) + m_pList->horizontalHeader()->height() + 30);
    m_pEnable = new QCheckBox(QStringLiteral("Enable"), this);
    m_pEnable->setProperty("ctrlId", 1119);
    m_pTemplate = new QPushButton(QStringLiteral("Time Template"), this);
    m_pTemplate->setProperty("ctrlId", 1083);
    m_pApply = new QPushButton(QStringLiteral("Apply"), this);
    m_pApply->setProperty("ctrlId", 1090);
    m_pCopy = new QPushButton(QStringLiteral("Copy To"), this);
    m_pCopy->setProperty("ctrlId", m_nType == kTemplateRecord ? 1085 : 1097);
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setProperty("ctrlId", 1);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setProperty("ctrlId", 2);

    auto* label = new QLabel(caption, this);
    label->setProperty("ctrlId", captionId);
    auto* head = new QHBoxLayout();
    head->addWidget(label);
    head->addStretch();
    head->addWidget(m_pEnable);
    head->addWidget(m_pTemplate);
    m_pRight = new QVBoxLayout();
    m_pRight->addLayout(head);
    m_pRight->addWidget(m_pList);
    if (extra != nullptr)
        m_pRight->addWidget(extra);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(m_pCopy);
    buttons->addStretch();
    buttons->addWidget(m_pApply);
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    m_pRight->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->addWidget(m_pTree);
    top->addLayout(m_pRight);

    connect(m_pEnable, &QCheckBox::clicked, this, [this]() { OnEnable(); });
    connect(m_pApply, &QPushButton::clicked, this, [this]() { OnApply(); });
    connect(m_pOk, &QPushButton::clicked, this, &CScheduleSetDlg::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pTemplate, &QPushButton::clicked, this, [this]() { OnTimeTemplate(); });
    connect(m_pCopy, &QPushButton::clicked, this, [this]() { OnCopyTo(); });
    connect(m_pList, &CScheduleListCtrl::RowTemplateChanged, this, [this](int) { MarkChanged(); });
    // Every change of the current item sets m_nCurrent, even to a negative id from an item that is
    // not a camera. Such an item loads nothing and leaves the controls showing the previous
    // camera, while Apply and OK then ask for a camera.
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        const int id = CameraIdOf(item);
        m_nCurrent = id;
        if (id >= 0)
            LoadCurrent();
    });
    connect(m_pTree, &QTreeWidget::customContextMenuRequested, this, &CScheduleSetDlg::OnTreeMenu);
    // A right click opens the menu without selecting what it hits.
    m_pTree->viewport()->installEventFilter(this);
}

// Swallows right-button presses and double clicks on the tree viewport, so a right click never
// changes the current item and reloads a camera. The context menu still opens, because it comes
// through customContextMenuRequested.
bool CScheduleSetDlg::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_pTree->viewport() &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// OnEnable runs before any camera is loaded, so the template button and the table follow the
// check's initial state. Making the first active camera current loads it through
// currentItemChanged. With no active camera, nothing is current.
void CScheduleSetDlg::Start(const QString& section) {
    FillCameraTree(m_pTree, -1, false);
    OnEnable();
    TranslateWindow(this, section);
    if (QTreeWidgetItem* first = FirstActiveCamera(m_pTree))
        m_pTree->setCurrentItem(first);
}

// When the item is already current, setCurrentItem would emit no currentItemChanged, so
// LoadCurrent is called directly to reload it.
bool CScheduleSetDlg::SelectCamera(int cameraId) {
    QTreeWidgetItem* item = FindCameraItem(m_pTree, cameraId);
    if (item == nullptr)
        return false;
    if (m_pTree->currentItem() == item)
        LoadCurrent();
    else
        m_pTree->setCurrentItem(item);
    return true;
}

// Clears m_bApplied so that OK saves again, and enables Apply again.
void CScheduleSetDlg::MarkChanged() {
    m_bApplied = false;
    m_pApply->setEnabled(true);
}

void CScheduleSetDlg::UpdateEnableStates(bool on) {
    m_pTemplate->setEnabled(on);
    m_pList->setEnabled(on);
}

void CScheduleSetDlg::OnEnable() {
    MarkChanged();
    UpdateEnableStates(m_pEnable->isChecked());
}

// Reads in this order: the table's combos for the camera, the Enable check from the camera row
// (unchecked when the row cannot be read), the derived extras, OnEnable to sync the dependent
// controls, the template names, and finally each stored row by its week and template. LoadCurrent
// marks the dialog changed itself, so a freshly loaded camera leaves Apply enabled.
void CScheduleSetDlg::LoadCurrent() {
    MarkChanged();
    if (m_nCurrent < 0)
        return;
    m_pList->SetComboValue(m_nCurrent);
    CameraRecord cam{};
    const bool read = DbGetCameraById(m_nCurrent, &cam) == 0;
    m_pEnable->setChecked(read && EnableOf(cam) == 1);
    LoadExtra(m_nCurrent);
    OnEnable();
    m_pList->RefreshTemplateNames();
    ScheduleRecord* rows = nullptr;
    int count = 0;
    const int rc = m_nType == kTemplateRecord ? DbGetRecordSchedules(m_nCurrent, &rows, &count)
                                              : DbGetAlarmSchedules(m_nCurrent, &rows, &count);
    // The array from a successful read is owned here and freed by the unique_ptr on both returns.
    // After a failed read nothing is taken.
    std::unique_ptr<ScheduleRecord[]> owned(rc == 0 ? rows : nullptr);
    if (rc != 0 || count == 0) {
        m_pList->ResetScheduleRows();
        return;
    }
    for (int i = 0; i < count; ++i)
        m_pList->ShowRowTemplate(rows[i].week, rows[i].templet);
}

// tindex receives the template index that the table shows for each of the seven rows. The && chain
// stops at the first failure, so the later writes are skipped while earlier ones stay written.
// Push and the notify message follow only when all three succeed. The wait cursor is restored
// before the failure prompt appears.
int CScheduleSetDlg::Save() {
    if (m_nCurrent < 0)
        return 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int enable = m_pEnable->isChecked() ? 1 : 0;
    int tindex[7] = {};
    m_pList->Selection(tindex);
    const bool ok = WriteEnable(m_nCurrent, enable) == 0 && SaveExtra(m_nCurrent) == 0 &&
                    SaveWeekSchedule(m_nCurrent, m_nType, tindex) == 0;
    if (ok) {
        Push(m_nCurrent, enable);
        // The message goes to the parent's top-level window, or to null without a parent, with the
        // enable value and the camera id as its arguments.
        PostUwm(parentWidget() != nullptr ? parentWidget()->window() : nullptr, NotifyMessage(), enable,
                m_nCurrent);
    }
    QApplication::restoreOverrideCursor();
    if (!ok) {
        ShowPrompt(this, PromptText(900064, "Failed!"));
        return -1;
    }
    return 1;
}

// The rights check comes first. Only a save that returns 1 marks the state as applied and greys
// Apply until the next change.
void CScheduleSetDlg::OnApply() {
    if (CheckUserRights(this) == 0)
        return;
    if (m_nCurrent < 0) {
        ShowPrompt(this, PromptText(100001, "Please Select a Camera."));
        return;
    }
    if (Save() == 1) {
        m_bApplied = true;
        m_pApply->setEnabled(false);
    }
}

// Saves only when Apply has not already saved the current state. A failed save keeps the dialog
// open.
void CScheduleSetDlg::accept() {
    if (CheckUserRights(this) == 0)
        return;
    if (m_nCurrent < 0) {
        ShowPrompt(this, PromptText(100001, "Please Select a Camera."));
        return;
    }
    if (!m_bApplied && Save() != 1)
        return;
    QDialog::accept();
}

// The template dialog can change template slots and names, so the camera is reloaded afterwards.
// LoadCurrent resets the Enable check from the database, so the user's unsaved choice is put back,
// and OnEnable applies it to the dependent controls.
void CScheduleSetDlg::OnTimeTemplate() {
    if (m_nCurrent < 0) {
        ShowPrompt(this, PromptText(100001, "Please Select a Camera."));
        return;
    }
    MarkChanged();
    const bool enable = m_pEnable->isChecked();
    CTemplateDlg dlg(m_nType, this);
    dlg.exec();
    LoadCurrent();
    m_pEnable->setChecked(enable);
    OnEnable();
}

// The copy dialog lives in its own scope, so it is gone before the tree is rebuilt. m_nCurrent is
// cleared while the tree is refilled, then the source camera is found again by its id and reloaded
// through SelectCamera.
void CScheduleSetDlg::OnCopyTo() {
    if (m_nCurrent < 0) {
        ShowPrompt(this, PromptText(100001, "Please Select a Camera."));
        return;
    }
    const int id = m_nCurrent;
    {
        CCopyScheduleDlg dlg(CopyType(), id, this);
        dlg.exec();
    }
    m_nCurrent = -1;
    FillCameraTree(m_pTree, -1, false);
    SelectCamera(id);
}

// Like Save, but for the enable flag alone. Push and the message follow only a successful write,
// and each failed camera shows its own prompt.
void CScheduleSetDlg::SetEnableAndPush(int cameraId, int value) {
    if (WriteEnable(cameraId, value) != 0) {
        ShowPrompt(this, PromptText(900064, "Failed!"));
        return;
    }
    Push(cameraId, value);
    PostUwm(parentWidget() != nullptr ? parentWidget()->window() : nullptr, NotifyMessage(), value, cameraId);
}

// On a camera item, Enable shows the stored flag as a check mark, the All entries are greyed and
// the item becomes current. On an item with a negative id, Enable is greyed and the All entries
// act on the item's direct children. After the menu closes, Enable re-reads the flag and writes
// its opposite.
void CScheduleSetDlg::OnTreeMenu(const QPoint& pos) {
    QTreeWidgetItem* item = m_pTree->itemAt(pos);
    if (item == nullptr)
        return;
    QMenu menu(this);
    QAction* enable = menu.addAction(QStringLiteral("&Enable"));
    enable->setProperty("cmdId", kCmdEnable);
    menu.addSeparator();
    QAction* all = menu.addAction(QStringLiteral("Enable &All"));
    all->setProperty("cmdId", kCmdEnableAll);
    QAction* none = menu.addAction(QStringLiteral("&Disable All"));
    none->setProperty("cmdId", kCmdDisableAll);
    TranslateMenu(&menu, QStringLiteral("SCHEDULEMENU"));
    const int cameraId = CameraIdOf(item);
    if (cameraId >= 0) {
        CameraRecord cam{};
        // The read result is not checked; after a failed read, cam stays zero-filled and the mark
        // shows what EnableOf makes of that.
        DbGetCameraById(cameraId, &cam);
        enable->setCheckable(true);
        enable->setChecked(EnableOf(cam) == 1);
        all->setEnabled(false);
        none->setEnabled(false);
        if (cameraId != m_nCurrent)
            m_pTree->setCurrentItem(item);
    } else {
        enable->setEnabled(false);
    }
    QAction* chosen = menu.exec(m_pTree->viewport()->mapToGlobal(pos));
    if (chosen == nullptr)
        return;
    if (chosen == enable) {
        CameraRecord cam{};
        DbGetCameraById(cameraId, &cam);
        SetEnableAndPush(cameraId, EnableOf(cam) == 1 ? 0 : 1);
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Only the direct children of the clicked item are visited; deeper levels are left as they
        // are.
        for (int c = 0; c < item->childCount(); ++c)
            SetEnableAndPush(CameraIdOf(item->child(c)), chosen == all ? 1 : 0);
        QApplication::restoreOverrideCursor();
    }
    // Reloads the current camera so its Enable check shows any flag just written.
    LoadCurrent();
}
