// Tours in the live grid: where they start, how they run, what keeps them and what ends them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include "Viewcore.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "live/tour/PollingDlg.h"
#include "live/worker/LiveWorker.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/Wait.h"
#include "tests/live/tour/TourTestSupport.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace {

constexpr unsigned kCmdCarousel = 32861, kCmdRemove = 32843, kCmdRemoveAll = 32893, kCmdStop = 32777,
                   kCmdPlay = 32776;

class TourGrid : public ::testing::Test, protected ztx::test::LiveSession {
protected:
    static void SetUpTestSuite() { EnsureApp("live_tour_test"); }
    void SetUp() override {
        BeginLiveSession();
        CLiveDlg::SetRightsCheck([this](QWidget*) { return admin_; });
        // Disabled cameras are not added to the engine: these tests need no streams.
        a_ = AddTourCamera("Gate", 1, "0");
        b_ = AddTourCamera("Yard", 1, "0");
    }
    void TearDown() override {
        page_.reset();
        CLiveCellDlg::SetTourTickMs(1000);
        CLiveDlg::SetRightsCheck({});
        EndLiveSession();
    }
    int SaveTour(int viewnum, int viewindex, int enable, std::initializer_list<std::pair<int, int>> entries) {
        RoundRecord r{};
        r.enable = enable;
        r.viewnum = viewnum;
        r.viewindex = viewindex;
        int i = 0;
        for (auto [camera, seconds] : entries) {
            r.camera[i] = camera;
            r.duration[i++] = seconds;
        }
        EXPECT_EQ(DbSaveRound(&r, 1), 0);
        return r.id;
    }
    void MakePage(int count) {
        DbSetParamInt(kParamViewNum, count);
        page_ = std::make_unique<CLiveDlg>();
        page_->resize(240 + 640, 480);
        page_->BuildDeviceTree();
        page_->SetLayout(count, 0);
        page_->RebuildGrid();
        page_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    }
    void SwitchLayout(int count) {
        page_->SetLayout(count, 0);
        page_->RebuildGrid();
    }
    // Position -> round id of the touring cells.
    std::map<int, int> Touring() {
        std::map<int, int> out;
        for (CLiveCellDlg* c : page_->GridCells()) {
            if (c->IsTourActive()) {
                out[c->Slots().m_nViewIndex] = c->TourRoundId();
            }
        }
        return out;
    }
    int Enabled(int id) {
        RoundRecord r{};
        EXPECT_EQ(DbGetRoundById(id, &r), 0);
        return r.enable;
    }

    TempProgramDir home_;
    std::unique_ptr<CLiveDlg> page_;
    bool admin_ = true;
    int a_ = 0, b_ = 0;
};

}  // namespace

// An enabled tour with a first camera starts in its cell; it is kept for its grid size only,
// comes back after a switch to another size and back, and after a restart of the page.
TEST_F(TourGrid, TourSurvivesLayoutSwitchAndRestart) {
    const int id = SaveTour(4, 1, 1, {{a_, 10}, {b_, 20}});
    SaveTour(4, 2, 0, {{a_, 10}});  // disabled: no tour
    SaveTour(4, 3, 1, {});          // no first camera: no tour
    MakePage(4);
    EXPECT_EQ(Touring(), (std::map<int, int>{{1, id}}));
    CLiveCellDlg* cell = page_->CellFromIndex(1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetTourCameraId(), a_);
    EXPECT_EQ(cell->Title(), QStringLiteral("Gate"));
    EXPECT_EQ(cell->FrameColour(), QColor(0, 255, 0));
    EXPECT_EQ(cell->CameraId(), 0);

    SwitchLayout(9);
    EXPECT_TRUE(Touring().empty());
    SwitchLayout(4);
    EXPECT_EQ(Touring(), (std::map<int, int>{{1, id}}));

    page_.reset();
    MakePage(4);
    EXPECT_EQ(Touring(), (std::map<int, int>{{1, id}}));
    EXPECT_EQ(Enabled(id), 1);
}

// The cell shows each camera for its seconds (tour seconds shortened here), and a tour whose
// cameras are all gone ends by itself and disables its row.
TEST_F(TourGrid, CellCyclesThenEndsWhenCamerasAreGone) {
    CLiveCellDlg::SetTourTickMs(10);
    const int id = SaveTour(1, 0, 1, {{a_, 2}, {b_, 4}});
    MakePage(1);
    CLiveCellDlg* cell = page_->CellFromIndex(0);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->IsTourActive());
    std::vector<int> seen{cell->GetTourCameraId()};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (cell->GetTourCameraId() != seen.back()) {
                seen.push_back(cell->GetTourCameraId());
            }
            return seen.size() >= 4;
        },
        kDeadlineMs));
    EXPECT_EQ(seen, (std::vector<int>{a_, b_, a_, b_}));

    ASSERT_EQ(DbDeleteCameraWithRows(a_), 0);
    ASSERT_EQ(DbDeleteCameraWithRows(b_), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cell->IsTourActive(); }, kDeadlineMs));
    EXPECT_EQ(Enabled(id), 0);
    EXPECT_FALSE(cell->IsBound());
    EXPECT_TRUE(cell->Title().isEmpty());
    // Not started again after a restart.
    page_.reset();
    MakePage(1);
    EXPECT_TRUE(Touring().empty());
}

// Dragging a touring cell moves its tour: the row follows at once and at shutdown.
TEST_F(TourGrid, DraggedTourKeepsItsNewPosition) {
    const int id = SaveTour(4, 0, 1, {{a_, 10}});
    MakePage(4);
    CLiveCellDlg* from = page_->CellFromIndex(0);
    CLiveCellDlg* to = page_->CellFromIndex(3);
    ASSERT_TRUE(from != nullptr && to != nullptr && from->IsTourActive());
    const QPoint start = from->rect().center();
    WindowMouse(QTest::MousePress, from, start);
    WindowMouse(QTest::MouseMove, from, start + QPoint(10, 10), 200);
    WindowMouse(QTest::MouseMove, to, to->rect().center(), 10);
    WindowMouse(QTest::MouseRelease, to, to->rect().center(), 10);
    EXPECT_EQ(Touring(), (std::map<int, int>{{3, id}}));
    RoundRecord r{};
    ASSERT_EQ(DbGetRound(4, 3, &r), 0);
    EXPECT_EQ(r.id, id);
    page_.reset();
    MakePage(4);
    EXPECT_EQ(Touring(), (std::map<int, int>{{3, id}}));
}

// The cell menu opens the setup for its position (administrators only); OK starts the tour;
// Stop and Play stop and restart it; Remove ends it and disables the row.
TEST_F(TourGrid, CarouselFromTheCellMenu) {
    MakePage(4);
    CLiveCellDlg* cell = page_->CellFromIndex(2);
    ASSERT_NE(cell, nullptr);

    admin_ = false;
    ASSERT_TRUE(
        WithContextMenu(cell, cell->rect().center(), [](QMenu* m) { ClickMenuItem(m, kCmdCarousel); }));
    QTest::qWait(50);  // nothing may open; there is no event to wait for
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    admin_ = true;

    // The dialog is modal: it is driven from a timer while the menu command waits in exec().
    bool driven = false;
    QTimer drive;
    QObject::connect(&drive, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CPollingDlg*>(QApplication::activeModalWidget());
        if (dlg == nullptr || driven || !dlg->isVisible()) {
            return;
        }
        driven = true;
        drive.stop();
        ClickCheck(Ctrl<QCheckBox>(dlg, 1119));
        auto* tree = Ctrl<QTreeWidget>(dlg, 1033);
        ClickRow(tree, tree->topLevelItem(0)->child(1));
        QTest::mouseClick(Ctrl<QPushButton>(dlg, 1124), Qt::LeftButton);
        QTest::mouseClick(Ctrl<QPushButton>(dlg, 1), Qt::LeftButton);
    });
    drive.start(10);
    ASSERT_TRUE(
        WithContextMenu(cell, cell->rect().center(), [](QMenu* m) { ClickMenuItem(m, kCmdCarousel); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driven && cell->IsTourActive(); }, kDeadlineMs));
    RoundRecord row{};
    ASSERT_EQ(DbGetRound(4, 2, &row), 0);
    EXPECT_EQ(row.camera[0], b_);
    EXPECT_EQ(cell->GetTourCameraId(), b_);
    EXPECT_EQ(cell->Title(), QStringLiteral("Yard"));

    ASSERT_TRUE(WithContextMenu(cell, cell->rect().center(), [](QMenu* m) { ClickMenuItem(m, kCmdStop); }));
    EXPECT_TRUE(cell->IsTourActive());
    EXPECT_TRUE(cell->Title().isEmpty());
    ASSERT_TRUE(WithContextMenu(cell, cell->rect().center(), [](QMenu* m) { ClickMenuItem(m, kCmdPlay); }));
    EXPECT_EQ(cell->Title(), QStringLiteral("Yard"));

    ASSERT_TRUE(WithContextMenu(cell, cell->rect().center(), [](QMenu* m) { ClickMenuItem(m, kCmdRemove); }));
    EXPECT_FALSE(cell->IsTourActive());
    EXPECT_EQ(Enabled(row.id), 0);
}

// "Remove All" ends every tour of the grid for good.
TEST_F(TourGrid, RemoveAllEndsEveryTour) {
    const int first = SaveTour(4, 0, 1, {{a_, 10}});
    const int second = SaveTour(4, 3, 1, {{b_, 10}, {a_, 5}});
    MakePage(4);
    ASSERT_EQ(Touring(), (std::map<int, int>{{0, first}, {3, second}}));
    CLiveCellDlg* cell = page_->CellFromIndex(1);
    ASSERT_TRUE(
        WithContextMenu(cell, cell->rect().center(), [](QMenu* m) { ClickMenuItem(m, kCmdRemoveAll); }));
    EXPECT_TRUE(Touring().empty());
    EXPECT_EQ(Enabled(first), 0);
    EXPECT_EQ(Enabled(second), 0);
    EXPECT_FALSE(page_->CellFromIndex(0)->IsBound());
    SwitchLayout(9);
    SwitchLayout(4);
    EXPECT_TRUE(Touring().empty());
}

// The selected cell's tour steps to its next camera and stops: the workers' view of the grid
// (which camera the selected cell shows) follows each change.
TEST_F(TourGrid, SelectedTouringCellTellsTheWorkersItsCamera) {
    CLiveCellDlg::SetTourTickMs(10);
    SaveTour(4, 0, 1, {{a_, 2}, {b_, 2}});
    MakePage(4);
    CLiveCellDlg* cell = page_->CellFromIndex(0);
    ASSERT_TRUE(cell != nullptr && cell->IsTourActive());
    WindowMouse(QTest::MouseClick, cell, cell->rect().center());
    ASSERT_EQ(page_->SelectedCell(), cell);
    auto selected = [this] { return page_->Worker().Cells()->selectedCamera; };
    for (int camera : {b_, a_}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return cell->GetTourCameraId() == camera; }, kDeadlineMs));
        EXPECT_EQ(selected(), camera);
    }
    ASSERT_TRUE(WithContextMenu(cell, cell->rect().center(), [](QMenu* m) { ClickMenuItem(m, kCmdStop); }));
    EXPECT_EQ(selected(), 0) << "the stopped tour shows no camera";
    ASSERT_TRUE(WithContextMenu(cell, cell->rect().center(), [](QMenu* m) { ClickMenuItem(m, kCmdPlay); }));
    // The tour starts again at its first camera; at 20 ms a camera it may have stepped on while
    // the menu closed on a busy machine: the workers see whichever camera the cell shows.
    const int shown = cell->GetTourCameraId();
    EXPECT_TRUE(shown == a_ || shown == b_) << shown;
    EXPECT_EQ(selected(), shown);
}
