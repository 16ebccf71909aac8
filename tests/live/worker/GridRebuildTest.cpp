// The grid is rebuilt through the view's layout change, over and over, while the connection
// thread reopens the camera of the selected cell on every pass: cells come and go under it, and
// it only ever sees the page's snapshot and reports through messages.
#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "Viewcore.h"
#include "core/db/Db.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/LivePageSetup.h"
#include "live/RetryCounters.h"
#include "live/VideoWnd.h"
#include "shell/BrenvikView.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace {

int AddDeadCamera(int viewindex) {
    // The default stream address is refused at once.
    return ztx::test::AddTestCamera({.name = "Dead" + std::to_string(viewindex), .viewindex = viewindex});
}

// A left click through the window system on the cell's title bar.
void ClickTitle(CLiveCellDlg* cell) {
    QWindow* window = cell->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // The title right of the cell's toolbar.
    const int x = (CLiveCellDlg::kToolBarWidth + cell->width()) / 2;
    const QPoint at = window->mapFromGlobal(cell->mapToGlobal(QPoint(x, 8)));
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
}

}  // namespace

TEST(LiveGridRebuild, LayoutChangesWhileTheConnectionThreadWorksOnTheSelectedCell) {
    EnsureApp("live_worker_test");
    TempProgramDir home;
    ztx::test::BeginLiveState();
    std::vector<int> ids;
    for (int i = 1; i <= 3; ++i) {
        ids.push_back(AddDeadCamera(i));
    }
    DbSetParamInt(kParamViewNum, 4);
    // Every pass counts as a minute: the selected camera is tried, and its cells put into the
    // reconnecting state, on every pass.
    std::atomic<CLiveDlg*> clockPage{nullptr};
    live::SetRetryClock([&clockPage] {
        CLiveDlg* p = clockPage.load();
        return p != nullptr ? std::int64_t(p->PassCount()) * 60000 : std::int64_t(0);
    });
    RegisterLivePage();
    {
        CBrenvikView view;
        view.resize(1200, 700);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto* page = dynamic_cast<CLiveDlg*>(view.Page(0));
        ASSERT_NE(page, nullptr);
        page->SetTurnMs(1);
        clockPage = page;
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->PassCount() >= 2; }, kDeadlineMs));

        const std::pair<int, int> layouts[] = {{1, 0}, {9, 0}, {4, 0}, {16, 0}, {6, 0}, {4, 0}};
        for (int round = 0; round < 24; ++round) {
            // Even rounds select a cell of a camera, odd ones an empty cell (which the next
            // rebuild deletes).
            CLiveCellDlg* target = nullptr;
            for (CLiveCellDlg* c : page->GridCells()) {
                if (c->isVisible() && (round % 2 == 0) == (c->CameraId() > 0)) {
                    target = c;
                    break;
                }
            }
            if (target != nullptr) {
                ClickTitle(target);
                EXPECT_EQ(page->SelectedCell(), target) << round;
            }
            const int before = page->PassCount();
            view.ChangeLiveLayout(layouts[round % 6].first, layouts[round % 6].second);
            ASSERT_TRUE(QTest::qWaitFor([&] { return page->PassCount() >= before + 2; }, kDeadlineMs))
                << round;
        }

        view.ChangeLiveLayout(4, 0);
        for (int id : ids) {
            EXPECT_NE(page->CellFromCamera(id), nullptr) << id;
        }
        CLiveCellDlg* cell = page->CellFromCamera(ids[1]);
        ASSERT_NE(cell, nullptr);
        ClickTitle(cell);
        ASSERT_EQ(page->SelectedCell(), cell);
        live::g_bSelectedCameraOffline = false;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return cell->VideoWnd()->IsReconnecting() && live::g_bSelectedCameraOffline.load(); },
            kDeadlineMs));
        clockPage = nullptr;
    }
    CBrenvikView::SetPageFactory(0, nullptr);
    live::SetRetryClock({});
    CIpCameraManager::DeleteInstance();
    g_bLoggedIn = 0;
}
