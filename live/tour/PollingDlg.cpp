/*
 * Builds and runs the carousel dialog: a tree of groups and their cameras, a list of chosen
 * cameras with their seconds, and two time edits with spin arrows. Each list row keeps its camera
 * id and seconds in item data roles, and moving, timing and saving read those roles rather than
 * the shown text. The controls are built in the constructor but filled only on the first show,
 * which loads the stored round by id, so the setters must come before show. A 200 ms timer
 * refreshes the buttons, pushes the selected time into its row and clamps long texts; accept packs
 * the rows into a RoundRecord and saves it.
 */
#include "live/tour/PollingDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimerEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/controls/Prompt.h"
#include "core/controls/ReportListCtrl.h"
#include "core/db/ParamKeys.h"
#include "core/lang/Language.h"
#include "live/DeviceTreeItems.h"
#include "live/LiveText.h"
#include "live/worker/LiveStore.h"

using namespace live;

namespace {

// On a group item this role holds the group id, not a camera id; kIsCameraRole tells the two apart
// in the tree.
constexpr int kCameraRole = Qt::UserRole + 1;
constexpr int kSecondsRole = Qt::UserRole + 2;
constexpr int kIsCameraRole = Qt::UserRole + 3;

QPushButton* Button(QWidget* parent, unsigned id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setProperty("ctrlId", id);
    // In a dialog, an auto-default button becomes the default when it has focus; turning it off
    // leaves OK as the only button pressed by Enter.
    b->setAutoDefault(false);
    return b;
}

QLabel* Label(QWidget* parent, unsigned id, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setProperty("ctrlId", id);
    return l;
}

// The pair of arrows of a spin control, stacked beside its edit.
QWidget* SpinArrows(QWidget* parent, unsigned id, QToolButton** up, QToolButton** down) {
    auto* box = new QWidget(parent);
    box->setProperty("ctrlId", id);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    *up = new QToolButton(box);
    (*up)->setArrowType(Qt::UpArrow);
    *down = new QToolButton(box);
    (*down)->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {*up, *down}) {
        b->setFixedSize(16, 11);
        v->addWidget(b);
    }
    return box;
}

}  // namespace

CPollingDlg::CPollingDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Carousel Setup"));
    setProperty("ctrlId", 0u);
    setModal(true);

    auto* group = new QGroupBox(QStringLiteral("Carousel"), this);
    group->setProperty("ctrlId", 1197u);
    m_pEnable = new QCheckBox(QStringLiteral("Enable"), group);
    m_pEnable->setProperty("ctrlId", 1119u);

    m_pTree = new QTreeWidget(group);
    m_pTree->setProperty("ctrlId", 1033u);
    m_pTree->setHeaderHidden(true);
    m_pTree->setIconSize(QSize(20, 20));
    m_pList = new CReportListCtrl(group);
    m_pList->setProperty("ctrlId", 1239u);

    m_pAdd = Button(group, 1124, "Add");
    m_pAddAll = Button(group, 1236, "Add All");
    m_pRemove = Button(group, 1237, "Remove");
    m_pRemoveAll = Button(group, 1238, "Remove All");
    m_pMoveUp = Button(group, 1248, "Move Up");
    m_pMoveDown = Button(group, 1249, "Move Down");

    m_pDefaultTime = new QLineEdit(group);
    m_pDefaultTime->setProperty("ctrlId", 1246u);
    m_pSelectedTime = new QLineEdit(group);
    m_pSelectedTime->setProperty("ctrlId", 1251u);
    for (QLineEdit* e : {m_pDefaultTime, m_pSelectedTime}) {
        // Digits only; an empty text is allowed (it reads as the default when the edit is left).
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), e));
        e->setMaximumWidth(60);
    }
    QWidget* defaultSpin = SpinArrows(group, 1245, &m_pDefaultUp, &m_pDefaultDown);
    QWidget* selectedSpin = SpinArrows(group, 1250, &m_pSelectedUp, &m_pSelectedDown);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {m_pAdd, m_pAddAll, m_pRemove, m_pRemoveAll, m_pMoveUp, m_pMoveDown}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();

    auto* grid = new QGridLayout(group);
    grid->addWidget(m_pEnable, 0, 0, 1, 3);
    grid->addWidget(Label(group, 1413, "Cameras:"), 1, 0);
    grid->addWidget(Label(group, 1414, "Selected Cameras:"), 1, 2);
    grid->addWidget(m_pTree, 2, 0);
    grid->addLayout(buttons, 2, 1);
    grid->addWidget(m_pList, 2, 2);
    // Each row uses two label ids, id for the caption and id + 1 for "seconds", e.g. 1415 and
    // 1416.
    auto timeRow = [group](QLineEdit* edit, QWidget* spin, unsigned id, const char* label) {
        auto* row = new QHBoxLayout;
        row->addWidget(Label(group, id, label));
        row->addWidget(edit);
        row->addWidget(spin);
        row->addWidget(Label(group, id + 1, "seconds"));
        row->addStretch();
        return row;
    };
    grid->addLayout(timeRow(m_pDefaultTime, defaultSpin, 1415, "Default Carousel Time:"), 3, 0, 1, 3);
    grid->addLayout(timeRow(m_pSelectedTime, selectedSpin, 1417, "Time for Selected Camera:"), 4, 0, 1, 3);

    auto* ok = Button(this, 1, "OK");
    ok->setDefault(true);
    auto* cancel = Button(this, 2, "Cancel");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(group);
    top->addLayout(bottom);

    connect(ok, &QPushButton::clicked, this, &CPollingDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CPollingDlg::reject);
    connect(m_pEnable, &QCheckBox::toggled, this, [this] { OnEnable(); });
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_pAddAll, &QPushButton::clicked, this, [this] { OnAddAll(); });
    connect(m_pRemove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_pRemoveAll, &QPushButton::clicked, this, [this] { OnRemoveAll(); });
    connect(m_pMoveUp, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(m_pMoveDown, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(m_pDefaultTime, &QLineEdit::editingFinished, this, [this] { OnDefaultTimeLeft(); });
    // The selected time is applied to a row only while the carousel is enabled; otherwise the text
    // stays as typed until the timer or a step.
    connect(m_pSelectedTime, &QLineEdit::editingFinished, this, [this] {
        if (m_pEnable->isChecked()) {
            ApplySelectedTime();
        }
    });
    connect(m_pDefaultUp, &QToolButton::clicked, this, [this] { StepDefaultTime(1); });
    connect(m_pDefaultDown, &QToolButton::clicked, this, [this] { StepDefaultTime(-1); });
    connect(m_pSelectedUp, &QToolButton::clicked, this, [this] { StepSelectedTime(1); });
    connect(m_pSelectedDown, &QToolButton::clicked, this, [this] { StepSelectedTime(-1); });
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { OnRowSelected(); });
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    // A double-click removes every selected row, not only the one clicked, since OnRemove works on
    // the selection.
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_pEnable->isChecked()) {
            OnRemove();
        }
    });
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Only camera items pass this test (they have a parent and no children), so
        // double-clicking a group adds nothing.
        if (m_pEnable->isChecked() && item->parent() != nullptr && item->childCount() == 0) {
            AddRow(item->data(0, kCameraRole).toInt(), DefaultSeconds());
        }
    });
}

// Examples: "" gives 10, " 42 " gives 42, "abc" and "3" give 5, and "99999" gives 3600; reading as
// long long lets nine digits be compared before narrowing to int.
int CPollingDlg::BoundSeconds(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return kDefaultSeconds;
    }
    bool ok = false;
    const long long v = t.toLongLong(&ok);
    if (!ok || v < kMinSeconds) {
        return kMinSeconds;
    }
    return v > kMaxSeconds ? kMaxSeconds : static_cast<int>(v);
}

int CPollingDlg::RowCount() const {
    return m_pList->GetItemCount();
}

int CPollingDlg::RowCamera(int row) const {
    // The row must lie in 0 to RowCount() - 1; topLevelItem's result is dereferenced without a
    // check.
    return m_pList->topLevelItem(row)->data(0, kCameraRole).toInt();
}

int CPollingDlg::RowSeconds(int row) const {
    return m_pList->topLevelItem(row)->data(0, kSecondsRole).toInt();
}

void CPollingDlg::showEvent(QShowEvent* event) {
    // InitDialog runs only on the first show; later shows keep whatever the dialog holds.
    if (!m_bInited) {
        m_bInited = true;
        InitDialog();
    }
    QDialog::showEvent(event);
}

void CPollingDlg::InitDialog() {
    TranslateWindow(this, QStringLiteral("POLLINGDLG"));
    // setChecked emits toggled only on a change, so when the stored round is also disabled nothing
    // fires; the OnEnable call at the end sets the buttons in every case.
    m_pEnable->setChecked(false);
    m_pDefaultTime->setText(QString::number(kDefaultSeconds));
    m_pSelectedTime->setText(QString::number(kDefaultSeconds));
    m_nDefaultSpin = kDefaultSeconds;
    FillTree();

    m_pList->SetFullRowSelect(true);
    m_pList->InsertColumnEx(0, LiveText(900200, "Name"), Qt::AlignLeft, 160);
    m_pList->InsertColumnEx(1, LiveText(900201, "Time(sec)"), Qt::AlignLeft, 80, 1);
    m_pList->SetEmptyText(QStringLiteral("There are no items yet"));

    RoundRecord row{};
    // A zero result means the round was read. Its rows stop at the first camera id of 0 or less,
    // or after 10, and their durations are taken as stored, without BoundSeconds.
    if (m_nRoundId > 0 && LiveStore().DbGetRoundById(m_nRoundId, &row) == 0) {
        m_pEnable->setChecked(row.enable != 0);
        for (int i = 0; i < kMaxEntries && row.camera[i] > 0; ++i) {
            AddRow(row.camera[i], row.duration[i]);
        }
    }
    OnEnable();
    // 200 ms ticks drive UpdateButtons and the periodic apply in timerEvent.
    m_nTimer = startTimer(200);
}

void CPollingDlg::FillTree() {
    m_pTree->clear();
    CLiveStore& store = LiveStore();
    std::vector<std::pair<GroupRecord, std::vector<int>>> tree;
    // If the group tree cannot be loaded, the tree stays empty, which leaves Add and Add All with
    // nothing to add.
    if (store.DbLoadGroupTree(&tree) != 0) {
        return;
    }
    for (const auto& [group, cameraIds] : tree) {
        auto* groupItem = new QTreeWidgetItem(m_pTree);
        groupItem->setText(0, live::GroupItemText(group));
        groupItem->setData(0, kCameraRole, group.id);
        groupItem->setData(0, kIsCameraRole, false);
        groupItem->setIcon(0, DeviceTreeIcon(0));
        for (int id : cameraIds) {
            CameraRecord cam{};
            DeviceRecord device{};
            store.DbGetCameraById(id, &cam);
            store.DbGetDeviceByCameraId(id, &device);
            auto* item = new QTreeWidgetItem(groupItem);
            item->setText(0, QString::fromUtf8(device.name));
            item->setData(0, kCameraRole, id);
            item->setData(0, kIsCameraRole, true);
            const QString status = QString::fromLatin1(cam.status);
            item->setIcon(
                0, DeviceTreeIcon(status == QLatin1String("0") ? 4 : (status == QLatin1String("2") ? 3 : 1)));
        }
        // Only a group that has cameras is expanded.
        groupItem->setExpanded(groupItem->childCount() > 0);
    }
}

// Returns false without adding for an id of 0 or less, an unknown device or a camera already
// listed; a full list of 10 also shows the prompt. The name is cut to 63 characters.
bool CPollingDlg::AddRow(int cameraId, int seconds) {
    DeviceRecord device{};
    if (cameraId <= 0 || LiveStore().DbGetDeviceByCameraId(cameraId, &device) != 0) {
        return false;
    }
    for (int i = 0; i < RowCount(); ++i) {
        if (RowCamera(i) == cameraId) {
            return false;
        }
    }
    if (RowCount() >= kMaxEntries) {
        ShowPrompt(this, LiveText(900142, "The number of polling devices is more than 10."));
        return false;
    }
    const int row = m_pList->InsertItemEx(RowCount(), QString::fromUtf8(device.name).left(63));
    m_pList->SetItemTextEx(row, 1, QString::number(seconds));
    m_pList->topLevelItem(row)->setData(0, kCameraRole, cameraId);
    m_pList->topLevelItem(row)->setData(0, kSecondsRole, seconds);
    return true;
}

int CPollingDlg::DefaultSeconds() const {
    // Unlike BoundSeconds, an empty or non-numeric text becomes 5 here, not 10, because toInt
    // gives 0; there is no upper bound, and the timer clamps texts above 3600.
    const int v = m_pDefaultTime->text().trimmed().toInt();
    return v < kMinSeconds ? kMinSeconds : v;
}

void CPollingDlg::OnAdd() {
    QTreeWidgetItem* item = m_pTree->currentItem();
    if (item == nullptr) {
        return;
    }
    const int seconds = DefaultSeconds();
    // A group, or any item not marked as a camera, adds its children while fewer than 10 rows are
    // listed; the loop stops first, so AddRow's full-list prompt never shows for a group.
    if (item->parent() == nullptr || !item->data(0, kIsCameraRole).toBool()) {
        for (int k = 0; k < item->childCount() && RowCount() <= kMaxEntries - 1; ++k) {
            AddRow(item->child(k)->data(0, kCameraRole).toInt(), seconds);
        }
    } else {
        AddRow(item->data(0, kCameraRole).toInt(), seconds);
    }
    UpdateButtons();
}

void CPollingDlg::OnAddAll() {
    const int seconds = DefaultSeconds();
    for (int g = 0; g < m_pTree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_pTree->topLevelItem(g);
        for (int k = 0; k < group->childCount(); ++k) {
            const int id = group->child(k)->data(0, kCameraRole).toInt();
            bool listed = false;
            // Cameras already listed are skipped before the full check, so the prompt appears only
            // when an unlisted camera is left and 10 rows are taken.
            for (int i = 0; i < RowCount() && !listed; ++i) {
                listed = RowCamera(i) == id;
            }
            if (listed) {
                continue;
            }
            if (RowCount() >= kMaxEntries) {
                ShowPrompt(this, LiveText(900142, "The number of polling devices is more than 10."));
                UpdateButtons();
                return;
            }
            AddRow(id, seconds);
        }
    }
    UpdateButtons();
}

void CPollingDlg::OnRemove() {
    // Walking from the end keeps the indexes of rows not yet visited unchanged while rows are
    // deleted.
    for (int i = RowCount() - 1; i >= 0; --i) {
        if (m_pList->IsItemSelected(i)) {
            m_pList->DeleteItemEx(i);
        }
    }
    UpdateButtons();
}

void CPollingDlg::OnRemoveAll() {
    m_pList->DeleteAllItems();
    UpdateButtons();
}

// The two rows swap their name, camera and seconds instead of moving the items; the selection
// follows to the other row. Example: Move Up on row 3 gives delta -1 and swaps rows 3 and 2,
// leaving 2 selected.
void CPollingDlg::OnMove(int delta) {
    const int row = SelectedRow();
    const int other = row + delta;
    if (row < 0 || other < 0 || other >= RowCount()) {
        return;
    }
    QTreeWidgetItem* a = m_pList->topLevelItem(row);
    QTreeWidgetItem* b = m_pList->topLevelItem(other);
    const QString nameA = m_pList->GetItemText(row, 0), nameB = m_pList->GetItemText(other, 0);
    const int camA = a->data(0, kCameraRole).toInt(), camB = b->data(0, kCameraRole).toInt();
    const int secA = a->data(0, kSecondsRole).toInt(), secB = b->data(0, kSecondsRole).toInt();
    m_pList->SetItemTextEx(row, 0, nameB);
    m_pList->SetItemTextEx(other, 0, nameA);
    a->setData(0, kCameraRole, camB);
    b->setData(0, kCameraRole, camA);
    SetRowSeconds(row, secB);
    SetRowSeconds(other, secA);
    m_pList->clearSelection();
    m_pList->SetItemSelected(other, true);
    m_pList->setCurrentItem(b);
    UpdateButtons();
}

void CPollingDlg::OnEnable() {
    const bool on = m_pEnable->isChecked();
    // All six buttons follow the check box first; UpdateButtons then narrows them by tree and list
    // selection.
    for (QPushButton* b : {m_pAdd, m_pAddAll, m_pRemove, m_pRemoveAll, m_pMoveUp, m_pMoveDown}) {
        b->setEnabled(on);
    }
    UpdateButtons();
}

void CPollingDlg::OnDefaultTimeLeft() {
    // Leaving the edit normalises it, e.g. "" becomes "10" and "2" becomes "5".
    m_pDefaultTime->setText(QString::number(BoundSeconds(m_pDefaultTime->text())));
}

void CPollingDlg::ApplySelectedTime() {
    const int seconds = BoundSeconds(m_pSelectedTime->text());
    // The text is rewritten only when it differs from its bounded form; the bounded value reaches
    // the selected row even when nothing is rewritten.
    if (m_pSelectedTime->text() != QString::number(seconds)) {
        m_pSelectedTime->setText(QString::number(seconds));
    }
    const int row = SelectedRow();
    if (row >= 0) {
        SetRowSeconds(row, seconds);
    }
}

void CPollingDlg::OnRowSelected() {
    const int row = SelectedRow();
    if (m_pEnable->isChecked() && row >= 0) {
        // The selected row's seconds are shown only while enabled; otherwise the edit keeps its
        // previous text.
        m_pSelectedTime->setText(QString::number(RowSeconds(row)));
    }
    UpdateButtons();
}

void CPollingDlg::StepSelectedTime(int delta) {
    // Steps from the current text: an empty text reads as 0, so up gives 1 and then 5 after
    // clamping; "10" up gives 11.
    int v = m_pSelectedTime->text().trimmed().toInt() + delta;
    v = v < kMinSeconds ? kMinSeconds : (v > kMaxSeconds ? kMaxSeconds : v);
    m_pSelectedTime->setText(QString::number(v));
    const int row = SelectedRow();
    if (row >= 0) {
        SetRowSeconds(row, v);
    }
}

void CPollingDlg::StepDefaultTime(int delta) {
    // Steps from m_nDefaultSpin, not from the text: if 30 was typed, the up arrow after the start
    // value of 10 gives 11 and replaces 30.
    m_nDefaultSpin += delta;
    m_nDefaultSpin = m_nDefaultSpin < kMinSeconds
                         ? kMinSeconds
                         : (m_nDefaultSpin > kMaxSeconds ? kMaxSeconds : m_nDefaultSpin);
    m_pDefaultTime->setText(QString::number(m_nDefaultSpin));
}

int CPollingDlg::SelectedRow() const {
    // A negative result is taken everywhere as no row selected.
    return m_pList->GetNextSelectedItem(-1);
}

void CPollingDlg::SetRowSeconds(int row, int seconds) {
    m_pList->SetItemTextEx(row, 1, QString::number(seconds));
    m_pList->topLevelItem(row)->setData(0, kSecondsRole, seconds);
}

void CPollingDlg::UpdateButtons() {
    const bool on = m_pEnable->isChecked();
    const int rows = RowCount();
    const int sel = SelectedRow();
    m_pAdd->setEnabled(on && m_pTree->currentItem() != nullptr);
    m_pAddAll->setEnabled(on);
    m_pRemoveAll->setEnabled(on);
    const bool rowChosen = on && rows > 0 && sel >= 0;
    m_pRemove->setEnabled(rowChosen);
    // Example with 3 rows: selecting row 0 enables only Move Down, row 2 only Move Up, and row 1
    // both.
    m_pMoveUp->setEnabled(rowChosen && rows > 1 && sel > 0);
    m_pMoveDown->setEnabled(rowChosen && rows > 1 && sel < rows - 1);
}

void CPollingDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_nTimer) {
        QDialog::timerEvent(event);
        return;
    }
    UpdateButtons();
    // Every eleventh 200 ms tick, about 2.2 s, the selected time is applied, but not while its
    // edit has focus, so typing there is not overwritten.
    if (++m_nTicks % 11 == 0 && m_pEnable->isChecked() && !m_pSelectedTime->hasFocus()) {
        ApplySelectedTime();
    }
    for (QLineEdit* e : {m_pDefaultTime, m_pSelectedTime}) {
        // Any text above 3600 is cut back to 3600 even while being typed; values of 5 or below are
        // left to the other paths.
        if (e->text().trimmed().toLongLong() > kMaxSeconds) {
            e->setText(QString::number(kMaxSeconds));
        }
    }
}

void CPollingDlg::accept() {
    // The record starts zeroed, so unused camera slots stay 0, which InitDialog reads as the end
    // of the list.
    RoundRecord rec{};
    rec.id = m_nRoundId;
    rec.enable = m_pEnable->isChecked() ? 1 : 0;
    rec.viewnum = m_nViewNum;
    rec.viewindex = m_nViewIndex;
    for (int i = 0; i < RowCount() && i < kMaxEntries; ++i) {
        rec.camera[i] = RowCamera(i);
        rec.duration[i] = RowSeconds(i);
    }
    // A round id of 0 or less saves a new row (second argument 1). A failed save is only traced,
    // and the dialog still closes as accepted.
    if (LiveStore().DbSaveRound(&rec, m_nRoundId <= 0 ? 1 : 0) != 0) {
        LiveTrace("Carousel of position %d (grid %d) not saved.", m_nViewIndex, m_nViewNum);
    }
    QDialog::accept();
}
