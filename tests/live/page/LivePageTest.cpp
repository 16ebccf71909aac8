// The Live page without streams: device tree, drops and binding rules, device events, alarms.
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWindow>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "Viewcore.h"
#include "core/controls/DragTreeCtrl.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/messages/Messages.h"
#include "live/EngineLink.h"
#include "live/LayoutCatalog.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/LivePageSetup.h"
#include "live/VideoWnd.h"
#include "shell/BrenvikView.h"
#include "shell/Pages.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/fixtures/WindowInput.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace {

int AddCamera(const char* name, const char* status, int groupId, int viewindex = 0) {
    return ztx::test::AddTestCamera(
        {.name = name, .status = status, .group = groupId, .viewindex = viewindex, .credentials = true});
}

using ztx::test::WithContextMenu;

void Mouse(QTest::MouseAction action, QWidget* w, QPoint pos, int delayMs = -1) {
    ztx::test::WindowMouse(action, w, pos, delayMs);
}

QAction* ActionOf(QMenu* m, unsigned cmdId) {
    for (QAction* a : m->actions()) {
        if (a->property("cmdId").toUInt() == cmdId) {
            return a;
        }
    }
    return nullptr;
}

// Clicks the item of an open menu with the mouse.
void ClickItem(QMenu* m, unsigned cmdId) {
    QAction* a = ActionOf(m, cmdId);
    ASSERT_NE(a, nullptr) << cmdId;
    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
}

class LivePage : public ::testing::Test, protected ztx::test::LiveSession {
protected:
    static void SetUpTestSuite() { EnsureApp("live_page_test"); }
    void SetUp() override { BeginLiveSession(); }
    void TearDown() override {
        page_.reset();
        CLiveDlg::SetRightsCheck({});
        EndLiveSession();
        g_bFullScreen = 0;
        g_bHidePtzPanel = 0;
    }
    void MakePage(int count, QWidget* parent = nullptr) {
        DbSetParamInt(kParamViewNum, count);
        page_ = std::make_unique<CLiveDlg>(parent);
        page_->resize(240 + 640, 480);
        page_->BuildDeviceTree();
        page_->SetLayout(count, 0);
        page_->RebuildGrid();
        page_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    }
    void Drop(int cameraId, QPoint global) {
        QTreeWidgetItem* item = page_->FindCameraItem(cameraId);
        ASSERT_NE(item, nullptr);
        UwmEvent e(UWM_TREE_DROP, reinterpret_cast<WPARAM_T>(item), reinterpret_cast<LPARAM_T>(&global));
        QCoreApplication::sendEvent(page_.get(), &e);
    }

    static QPoint Centre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }
    // Presses on the camera's tree item, holds it a moment and lets go over `target` at `at`.
    void DragFromTree(int cameraId, QWidget* target, QPoint at) {
        CDragTreeCtrl* tree = page_->DeviceTree();
        QTreeWidgetItem* item = page_->FindCameraItem(cameraId);
        ASSERT_NE(item, nullptr);
        tree->scrollToItem(item);
        QWidget* vp = tree->viewport();
        const QPoint start = tree->visualItemRect(item).center();
        Mouse(QTest::MousePress, vp, start);
        Mouse(QTest::MouseMove, vp, start + QPoint(10, 0), 100);
        Mouse(QTest::MouseMove, target, at + QPoint(3, 3), 30);
        Mouse(QTest::MouseMove, target, at, 30);
        Mouse(QTest::MouseRelease, target, at, 30);
    }
    void DragCell(CLiveCellDlg* from, CLiveCellDlg* to, int holdMs) {
        const QPoint start = from->rect().center();
        Mouse(QTest::MousePress, from, start);
        Mouse(QTest::MouseMove, from, start + QPoint(10, 10), holdMs);
        Mouse(QTest::MouseMove, to, to->rect().center(), 10);
        Mouse(QTest::MouseRelease, to, to->rect().center(), 10);
    }
    void SwitchLayout(int count) {
        page_->SetLayout(count, 0);
        page_->RebuildGrid();
    }
    // Position -> camera of the grid cells that show a camera.
    std::map<int, int> Positions() {
        std::map<int, int> shown;
        for (CLiveCellDlg* c : page_->GridCells()) {
            if (c->CameraId() > 0) {
                shown[c->Slots().m_nViewIndex] = c->CameraId();
            }
        }
        return shown;
    }
    void ExpectOneCellPerCamera(std::initializer_list<int> ids) {
        std::set<CLiveCellDlg*> cells;
        for (CLiveCellDlg* c : page_->GridCells()) {
            cells.insert(c);
        }
        for (CLiveCellDlg* c : page_->CameraCells()) {
            cells.insert(c);
        }
        for (int id : ids) {
            EXPECT_EQ(std::count_if(cells.begin(), cells.end(),
                                    [id](CLiveCellDlg* c) { return c->CameraId() == id; }),
                      1)
                << "camera " << id;
        }
    }

    TempProgramDir home_;
    std::unique_ptr<QWidget> host_;
    std::unique_ptr<CLiveDlg> page_;
};

}  // namespace

// Cameras without a group appear under the first empty group and are stored there; every start
// begins with cameras marked online.
TEST_F(LivePage, TreeStoresUngroupedCamerasAndResetsOffline) {
    const int a = AddCamera("Gate", "2", 0);
    MakePage(4);
    QTreeWidgetItem* item = page_->FindCameraItem(a);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->parent()->data(0, Qt::UserRole).toInt(), 1);
    int group = -1;
    ASSERT_EQ(DbGetCameraGroupId(a, &group), 0);
    EXPECT_EQ(group, 1);
    CameraRecord row{};
    ASSERT_EQ(DbGetCameraById(a, &row), 0);
    EXPECT_STREQ(row.status, "1");
    // Still there after a restart of the page.
    page_.reset();
    MakePage(4);
    EXPECT_NE(page_->FindCameraItem(a), nullptr);
}

TEST_F(LivePage, DropRules) {
    const int on = AddCamera("Yard", "1", 1);
    const int off = AddCamera("Shed", "0", 1);
    MakePage(1);
    CLiveCellDlg* cell = page_->CellFromIndex(0);
    ASSERT_NE(cell, nullptr);
    // On the tree column nothing happens.
    Drop(on, page_->mapToGlobal(QPoint(100, 100)));
    EXPECT_EQ(cell->CameraId(), 0);
    // A disabled camera is refused with its message.
    Drop(off, cell->mapToGlobal(cell->rect().center()));
    EXPECT_EQ(cell->CameraId(), 0);
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0], "The device is disabled.");
    // Bound, with its position stored; a second camera finds the view full.
    Drop(on, cell->mapToGlobal(cell->rect().center()));
    EXPECT_EQ(cell->CameraId(), on);
    EXPECT_EQ(cell->Title().toStdString(), "Yard");
    CameraRecord row{};
    DbGetCameraById(on, &row);
    EXPECT_EQ(row.viewindex, 1);
    const int other = AddCamera("Lane", "1", 1);
    page_->UpdateCameraItem(0, other);
    page_->PlayCamera(other);
    ASSERT_EQ(prompts_.size(), 2u);
    EXPECT_EQ(prompts_[1], "The view is full.");
}

// A device change replaces the tree's whole record; disabling clears the camera's cell at once.
TEST_F(LivePage, ModifiedCameraUpdatesTreeAndCell) {
    const int id = AddCamera("Hall", "1", 1);
    MakePage(4);
    page_->PlayCamera(id);
    CLiveCellDlg* cell = page_->CellFromCamera(id);
    ASSERT_NE(cell, nullptr);
    DbSetCameraAlarmEnable(id, 1);
    DbSetCameraForceDecode(id, 1);
    DbSetCameraStatus(id, 0);
    page_->UpdateCameraItem(2, id);
    const CameraRecord* rec = page_->TreeRecord(id);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->alarmenable, 1);
    EXPECT_EQ(rec->forcedecode, 1);
    EXPECT_STREQ(rec->status, "0");
    EXPECT_EQ(cell->CameraId(), 0);
    EXPECT_TRUE(cell->Title().isEmpty());
}

// Outages and reconnects change the tree's pictures without making new ones: each new icon was
// cached again, scaled, by the tree's paint (memory that grew with every outage).
TEST_F(LivePage, StatusChangesReuseTheTreePictures) {
    const int id = AddCamera("Dock", "1", 1);
    MakePage(4);
    QTreeWidgetItem* item = page_->FindCameraItem(id);
    ASSERT_NE(item, nullptr);
    auto status = [&](int value) {
        UwmEvent e(UWM_CAMERA_STATUS, static_cast<WPARAM_T>(value), static_cast<LPARAM_T>(id));
        QCoreApplication::sendEvent(page_.get(), &e);
        page_->DeviceTree()->viewport()->repaint();
        return item->icon(0).cacheKey();
    };
    const qint64 online = item->icon(0).cacheKey();
    const qint64 offline = status(2);
    EXPECT_NE(offline, online);
    for (int outage = 0; outage < 3; ++outage) {
        EXPECT_EQ(status(1), online) << "outage " << outage;
        EXPECT_EQ(status(2), offline) << "outage " << outage;
    }
}

// Alarms of one period give one alarm-log row and one red frame; a later alarm starts a new one.
TEST_F(LivePage, AlarmPeriods) {
    const int id = AddCamera("Porch", "1", 1);
    MakePage(4);
    page_->PlayCamera(id);
    CLiveCellDlg* cell = page_->CellFromCamera(id);
    ASSERT_NE(cell, nullptr);
    CLiveCellDlg::SetAlarmFrameMs(1000);
    auto alarmRows = [] {
        int n = 0;
        DbCountLogs(1, "0000", "9999", &n);
        return n;
    };
    PostUwm(cell, UWM_CELL_ALARM, 0, id);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(cell->IsAlarmFrame());
    EXPECT_EQ(cell->FrameColour(), QColor(255, 0, 0));
    PostUwm(cell, UWM_CELL_ALARM, 0, id);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(alarmRows(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cell->IsAlarmFrame(); }, kDeadlineMs));
    PostUwm(cell, UWM_CELL_ALARM, 0, id);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(alarmRows(), 2);
    CLiveCellDlg::SetAlarmFrameMs(5000);
}

// A camera whose cell is hidden in the current layout, dropped on a cell showing another camera:
// the two cameras change places, and the hidden cell keeps the target's camera.
TEST_F(LivePage, DropOfHiddenCameraHandsTargetCameraToItsCell) {
    const int a = AddCamera("Alpha", "1", 1), b = AddCamera("Bravo", "1", 1),
              c = AddCamera("Charlie", "1", 1), d = AddCamera("Delta", "1", 1), e = AddCamera("Echo", "1", 1);
    MakePage(16);
    for (int id : {a, b, c, d}) {
        page_->PlayCamera(id);
    }
    Drop(e, Centre(page_->CellFromIndex(5)));
    SwitchLayout(4);  // four cameras fill it; Echo's cell is hidden
    CLiveCellDlg* hidden = page_->FindCameraCell(e);
    ASSERT_NE(hidden, nullptr);
    ASSERT_EQ(page_->CellFromCamera(e), nullptr);
    CLiveCellDlg* target = page_->CellFromIndex(0);
    ASSERT_EQ(target->CameraId(), a);

    Drop(e, Centre(target));
    EXPECT_EQ(target->CameraId(), e);
    EXPECT_EQ(target->Title().toStdString(), "Echo");
    EXPECT_EQ(hidden->CameraId(), a);
    EXPECT_EQ(hidden->Title().toStdString(), "Alpha");
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_NE(hidden->VideoWnd()->Camera(), nullptr);
    EXPECT_EQ(hidden->VideoWnd()->Camera(), live::eng::GetIpCamera(a));
    EXPECT_EQ(target->VideoWnd()->Camera(), live::eng::GetIpCamera(e));
    ExpectOneCellPerCamera({a, b, c, d, e});

    const std::map<int, int> expected{{0, e}, {1, b}, {2, c}, {3, d}, {5, a}};
    SwitchLayout(16);
    EXPECT_EQ(Positions(), expected);
    EXPECT_TRUE(hidden->isVisible());
    ExpectOneCellPerCamera({a, b, c, d, e});

    // Saved at close, back in place after the first load of a new page.
    page_.reset();
    MakePage(16);
    UwmEvent load(UWM_LIVE_FIRST_LOAD, 0, 0);
    QCoreApplication::sendEvent(page_.get(), &load);
    EXPECT_EQ(Positions(), expected);
    ExpectOneCellPerCamera({a, b, c, d, e});
}

// Full screen shows the grid alone over the whole screen; Esc brings the page back to its place
// with its cells, its tree and (still hidden) PTZ panel.
TEST_F(LivePage, FullScreenEnterEnlargeAndLeave) {
    const int a = AddCamera("Alpha", "1", 1);
    g_bHidePtzPanel = 1;
    host_ = std::make_unique<QWidget>();
    host_->resize(1000, 600);
    host_->show();
    MakePage(4, host_.get());
    page_->PlayCamera(a);
    const QRect home = page_->geometry();
    auto expectGrid = [this](const QRect& area) {
        for (int i = 0; i < 4; ++i) {
            CLiveCellDlg* cell = page_->CellFromIndex(i);
            ASSERT_NE(cell, nullptr);
            QRect r;
            ASSERT_TRUE(live::CellRect(4, 0, i, area.width(), area.height(), &r));
            EXPECT_EQ(cell->geometry(), r.translated(area.topLeft())) << "cell " << i;
            EXPECT_TRUE(cell->isVisible()) << "cell " << i;
        }
    };
    auto* ptzFrame = page_->findChild<QGroupBox*>();
    ASSERT_NE(ptzFrame, nullptr);

    page_->EnterFullScreen();
    page_->EnterFullScreen();  // a repeated call must not lose the way back
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(g_bFullScreen.load(), 1);
    EXPECT_TRUE(page_->isWindow());
    EXPECT_EQ(page_->geometry(), screen);
    EXPECT_FALSE(page_->DeviceTree()->isVisible());
    EXPECT_FALSE(ptzFrame->isVisible());
    expectGrid(QRect(QPoint(0, 0), screen.size()));
    EXPECT_EQ(page_->MainWindow(), host_.get());  // what an alarm brings to the front

    // A double-click enlarges a cell to the whole screen and back.
    CLiveCellDlg* cell = page_->CellFromIndex(0);
    QTest::mouseDClick(cell, Qt::LeftButton);
    ASSERT_TRUE(page_->IsEnlarged());
    EXPECT_EQ(cell->geometry(), page_->rect());
    EXPECT_FALSE(page_->CellFromIndex(1)->isVisible());
    QTest::mouseDClick(cell, Qt::LeftButton);
    ASSERT_FALSE(page_->IsEnlarged());
    expectGrid(QRect(QPoint(0, 0), screen.size()));

    QTest::keyClick(cell, Qt::Key_Escape);
    EXPECT_EQ(g_bFullScreen.load(), 0);
    EXPECT_EQ(page_->parentWidget(), host_.get());
    EXPECT_FALSE(page_->isWindow());
    EXPECT_EQ(page_->geometry(), home);
    EXPECT_TRUE(page_->DeviceTree()->isVisible());
    EXPECT_FALSE(ptzFrame->isVisible());
    expectGrid(QRect(live::kTreeColumnWidth, 0, home.width() - live::kTreeColumnWidth, home.height()));
    EXPECT_EQ(cell->CameraId(), a);
    EXPECT_FALSE(cell->IsStopped());

    // Esc on the page itself (clicked outside any cell) leaves too.
    page_->EnterFullScreen();
    QTest::keyClick(page_.get(), Qt::Key_Escape);
    EXPECT_EQ(g_bFullScreen.load(), 0);
    EXPECT_EQ(page_->parentWidget(), host_.get());
}

// The operator's own mouse: a camera dragged from the tree onto an empty cell shows there, and
// the window keeps answering afterwards (a double-click on the next camera binds it). Dropped on
// a cell that shows a camera, the two change places; dropped on the tree column, nothing happens.
TEST_F(LivePage, RealMouseDragFromTree) {
    const int a = AddCamera("Alpha", "1", 1), b = AddCamera("Bravo", "1", 1),
              c = AddCamera("Charlie", "1", 1);
    MakePage(4);
    CLiveCellDlg* cell2 = page_->CellFromIndex(2);
    ASSERT_NE(cell2, nullptr);
    DragFromTree(a, cell2, cell2->rect().center());
    EXPECT_EQ(cell2->CameraId(), a);
    EXPECT_FALSE(page_->DeviceTree()->IsDragging());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    QTreeWidgetItem* itemB = page_->FindCameraItem(b);
    Mouse(QTest::MouseDClick, page_->DeviceTree()->viewport(),
          page_->DeviceTree()->visualItemRect(itemB).center());
    CLiveCellDlg* cellB = page_->CellFromCamera(b);
    ASSERT_NE(cellB, nullptr);
    EXPECT_NE(cellB, cell2);

    // Alpha (already shown) onto Bravo's cell: they swap.
    const int posA = cell2->Slots().m_nViewIndex, posB = cellB->Slots().m_nViewIndex;
    DragFromTree(a, cellB, cellB->rect().center());
    EXPECT_EQ(page_->CellFromIndex(posB)->CameraId(), a);
    EXPECT_EQ(page_->CellFromIndex(posA)->CameraId(), b);

    // Released over the tree itself: ignored, and the tree still takes clicks.
    CDragTreeCtrl* tree = page_->DeviceTree();
    DragFromTree(c, tree->viewport(), tree->visualItemRect(page_->FindCameraItem(a)).center());
    EXPECT_EQ(page_->CellFromCamera(c), nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    Mouse(QTest::MouseClick, tree->viewport(), tree->visualItemRect(page_->FindCameraItem(c)).center());
    EXPECT_EQ(tree->currentItem(), page_->FindCameraItem(c));

    // A quick press and move is a slip of the hand, not a drag.
    QTreeWidgetItem* itemC = page_->FindCameraItem(c);
    const QPoint start = tree->visualItemRect(itemC).center();
    Mouse(QTest::MousePress, tree->viewport(), start);
    Mouse(QTest::MouseMove, tree->viewport(), start + QPoint(10, 0), 5);
    EXPECT_FALSE(tree->IsDragging());
    Mouse(QTest::MouseRelease, tree->viewport(), start + QPoint(10, 0), 5);
    EXPECT_EQ(page_->CellFromCamera(c), nullptr);
}

// Cells dragged with the mouse onto other cells change places; a click shorter than the drag
// delay only selects.
TEST_F(LivePage, RealMouseDragCellOnCell) {
    const int a = AddCamera("Alpha", "1", 1), b = AddCamera("Bravo", "1", 1);
    MakePage(4);
    page_->PlayCamera(a);
    page_->PlayCamera(b);
    CLiveCellDlg* cellA = page_->CellFromCamera(a);
    CLiveCellDlg* cellB = page_->CellFromCamera(b);
    const int posA = cellA->Slots().m_nViewIndex, posB = cellB->Slots().m_nViewIndex;
    CLiveCellDlg* empty = page_->CellFromIndex(3);
    ASSERT_EQ(empty->CameraId(), 0);

    DragCell(cellA, cellB, 30);  // too quick: selects, stays
    EXPECT_EQ(page_->CellFromIndex(posA)->CameraId(), a);
    EXPECT_EQ(page_->SelectedCell(), cellA);

    DragCell(cellA, cellB, 200);
    EXPECT_EQ(page_->CellFromIndex(posB)->CameraId(), a);
    EXPECT_EQ(page_->CellFromIndex(posA)->CameraId(), b);

    DragCell(page_->CellFromCamera(b), empty, 200);
    EXPECT_EQ(page_->CellFromIndex(3)->CameraId(), b);
    EXPECT_EQ(page_->CellFromIndex(posA)->CameraId(), 0);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // The grid still answers: a double-click enlarges the cell.
    Mouse(QTest::MouseDClick, page_->CellFromCamera(b), QPoint(40, 40));
    EXPECT_TRUE(page_->IsEnlarged());
}

// "Stop All" on a group stops that group's cameras only; on empty space it stops every cell.
TEST_F(LivePage, StopAllOnAGroupStopsOnlyThatGroup) {
    int second = 0;
    ASSERT_EQ(DbInsertGroup("Second", &second), 0);
    const int a = AddCamera("Alpha", "1", 1), b = AddCamera("Bravo", "1", second);
    MakePage(4);
    page_->PlayCamera(a);
    page_->PlayCamera(b);
    CLiveCellDlg* cellA = page_->CellFromCamera(a);
    CLiveCellDlg* cellB = page_->CellFromCamera(b);
    ASSERT_TRUE(cellA != nullptr && cellB != nullptr);
    ASSERT_FALSE(cellA->IsStopped());
    CDragTreeCtrl* tree = page_->DeviceTree();
    QTreeWidgetItem* group2 = page_->FindCameraItem(b)->parent();
    ASSERT_TRUE(WithContextMenu(tree->viewport(), tree->visualItemRect(group2).center(),
                                [](QMenu* m) { ClickItem(m, 32839); }));
    EXPECT_TRUE(cellB->IsStopped());
    EXPECT_FALSE(cellA->IsStopped());
}

// The tree's "Enable" hands the change to the whole view (every page), not only to its tree.
TEST_F(LivePage, EnableFromTheTreeFansOutToTheView) {
    const int a = AddCamera("Alpha", "1", 1);
    MakePage(4);
    page_->PlayCamera(a);
    CLiveDlg::SetRightsCheck([](QWidget*) { return true; });
    std::vector<int> fanned;
    QObject::connect(page_.get(), &CLiveDlg::CameraModified, [&](int id) {
        fanned.push_back(id);
        page_->UpdateCameraItem(2, id);  // what the view does for the Live page
    });
    CDragTreeCtrl* tree = page_->DeviceTree();
    ASSERT_TRUE(WithContextMenu(tree->viewport(), tree->visualItemRect(page_->FindCameraItem(a)).center(),
                                [](QMenu* m) { ClickItem(m, 32837); }));
    EXPECT_EQ(fanned, std::vector<int>{a});
    CameraRecord row{};
    ASSERT_EQ(DbGetCameraById(a, &row), 0);
    EXPECT_STREQ(row.status, "0");
    EXPECT_EQ(page_->CellFromCamera(a), nullptr);  // a disabled camera leaves its cell
}

// The cell menu's aspect items are one radio group that shows the window's mode; choosing one
// changes the window and is stored for the camera.
TEST_F(LivePage, CellAspectItemsAreRadioItems) {
    const int a = AddCamera("Alpha", "1", 1);
    MakePage(4);
    page_->PlayCamera(a);
    CLiveCellDlg* cell = page_->CellFromCamera(a);
    ASSERT_NE(cell, nullptr);
    cell->VideoWnd()->m_nAspectMode = 2;
    ASSERT_TRUE(WithContextMenu(cell, QPoint(40, 40), [](QMenu* m) {
        QAction* four3 = ActionOf(m, 32792);
        ASSERT_NE(four3, nullptr);
        EXPECT_TRUE(four3->isChecked());
        for (unsigned id : {32791u, 32792u, 32793u, 32912u, 32913u}) {
            QAction* x = ActionOf(m, id);
            ASSERT_NE(x, nullptr);
            ASSERT_NE(x->actionGroup(), nullptr) << id;
            EXPECT_TRUE(x->actionGroup()->isExclusive()) << id;
            EXPECT_EQ(x->actionGroup(), four3->actionGroup());
        }
        ClickItem(m, 32791);
    }));
    EXPECT_EQ(cell->VideoWnd()->m_nAspectMode.load(), 1);
    int stored = -1;
    ASSERT_EQ(DbGetDeviceViewType(a, &stored), 0);
    EXPECT_EQ(stored, 1);
}

namespace {
// Another page of the view: notes the device events that reach it.
class NotingPage : public CPageBase {
public:
    NotingPage(QWidget* parent, std::vector<std::pair<int, int>>* seen) : CPageBase(parent), m_seen(seen) {}
    void UpdateCameraItem(int kind, int cameraId) override { m_seen->emplace_back(kind, cameraId); }

private:
    std::vector<std::pair<int, int>>* m_seen;
};
}  // namespace

// Wired as the program wires it: the tree's "Enable" reaches the other pages through the view.
TEST_F(LivePage, EnableReachesTheOtherPagesThroughTheView) {
    const int a = AddCamera("Alpha", "1", 1);
    std::vector<std::pair<int, int>> seen;
    RegisterLivePage();
    CLiveDlg::SetRightsCheck([](QWidget*) { return true; });
    CBrenvikView::SetPageFactory(1, [&seen](QWidget* parent) { return new NotingPage(parent, &seen); });
    {
        CBrenvikView view;
        view.resize(1100, 600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto* live = dynamic_cast<CLiveDlg*>(view.Page(0));
        ASSERT_NE(live, nullptr);
        CDragTreeCtrl* tree = live->DeviceTree();
        QTreeWidgetItem* item = live->FindCameraItem(a);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(WithContextMenu(tree->viewport(), tree->visualItemRect(item).center(),
                                    [](QMenu* m) { ClickItem(m, 32837); }));
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(2, a)), seen.end());
        CameraRecord row{};
        ASSERT_EQ(DbGetCameraById(a, &row), 0);
        EXPECT_STREQ(row.status, "0");
    }
    CBrenvikView::SetPageFactory(0, nullptr);
    CBrenvikView::SetPageFactory(1, nullptr);
}

// A device event deletes the tree's items while one of them is dragged and another is under the
// pointer (the device manager deleted their group): the drag goes on without them, and the
// release drops nothing.
TEST_F(LivePage, DeviceEventDuringATreeDragDropsNothing) {
    const int group = 1;
    const int a = AddCamera("Alpha", "1", group), b = AddCamera("Bravo", "1", group);
    MakePage(4);
    CDragTreeCtrl* tree = page_->DeviceTree();
    QWidget* vp = tree->viewport();
    const QPoint start = tree->visualItemRect(page_->FindCameraItem(a)).center();
    const QPoint over = tree->visualItemRect(page_->FindCameraItem(b)).center();
    Mouse(QTest::MousePress, vp, start);
    Mouse(QTest::MouseMove, vp, start + QPoint(10, 0), 100);
    Mouse(QTest::MouseMove, vp, over, 30);
    ASSERT_TRUE(tree->IsDragging());
    ASSERT_EQ(tree->GetDropTarget(), page_->FindCameraItem(b));

    page_->DeleteGroupItem(group);
    ASSERT_EQ(page_->FindCameraItem(a), nullptr);
    EXPECT_EQ(tree->GetDropTarget(), nullptr);

    CLiveCellDlg* cell = page_->CellFromIndex(1);
    ASSERT_NE(cell, nullptr);
    Mouse(QTest::MouseMove, cell, cell->rect().center() + QPoint(3, 3), 30);
    Mouse(QTest::MouseRelease, cell, cell->rect().center(), 30);
    EXPECT_FALSE(tree->IsDragging());
    EXPECT_EQ(page_->CellFromCamera(a), nullptr);
    EXPECT_EQ(page_->CellFromCamera(b), nullptr);
}
