// A touring cell over real streams: each camera's frames reach the window in its turn, as an
// extra listener, while the camera's own cell keeps its frames.
#include <gtest/gtest.h>

#include <QTest>
#include <cstring>

#include "Viewcore.h"
#include "core/db/Db.h"
#include "fixtures/RtspServer.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace {

int AddRtspCamera(const std::string& url, const char* name, int viewindex) {
    return ztx::test::AddTestCamera({.name = name, .viewindex = viewindex, .url = url});
}

}  // namespace

TEST(TourStream, EachCameraShowsInItsTurn) {
    EnsureApp("live_tour_stream_test");
    TempProgramDir home;
    ztx::test::BeginLiveState();
    ztx::fixtures::RtspServer server({.width = 320, .height = 180});
    ASSERT_TRUE(server.Start());
    const int a = AddRtspCamera(server.Url("/h264"), "Door", 1);  // also shown in cell 0
    const int b = AddRtspCamera(server.Url("/h264"), "Hall", 0);
    RoundRecord round{};
    round.enable = 1;
    round.viewnum = 4;
    round.viewindex = 1;
    round.camera[0] = a;
    round.duration[0] = 40;
    round.camera[1] = b;
    round.duration[1] = 40;
    ASSERT_EQ(DbSaveRound(&round, 1), 0);
    DbSetParamInt(kParamViewNum, 4);
    CLiveCellDlg::SetTourTickMs(100);  // 4 s a camera
    {
        std::unique_ptr<CLiveDlg> page;
        ASSERT_NO_FATAL_FAILURE(ztx::test::ShowLivePage(page, 5));
        CLiveCellDlg* own = page->CellFromIndex(0);
        CLiveCellDlg* tour = page->CellFromIndex(1);
        ASSERT_TRUE(own != nullptr && tour != nullptr);
        // The cells get their cameras at the connection thread's first pass, after the page shows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return own->CameraId() == a && tour->IsTourActive(); }, kDeadlineMs));
        CIpCameraManager* m = CIpCameraManager::GetInstance();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tour->VideoWnd()->FramesShown() > 5; }, kDeadlineMs));
        EXPECT_EQ(tour->VideoWnd()->Camera(), m->GetIpCamera(a));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tour->GetTourCameraId() == b; }, kDeadlineMs));
        tour->VideoWnd()->ResetFramesShown();
        own->VideoWnd()->ResetFramesShown();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tour->VideoWnd()->FramesShown() > 5; }, kDeadlineMs));
        EXPECT_EQ(tour->VideoWnd()->Camera(), m->GetIpCamera(b));
        EXPECT_EQ(tour->Title(), QStringLiteral("Hall"));
        // Camera a's own cell kept its frames while the tour moved on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return own->VideoWnd()->FramesShown() > 5; }, kDeadlineMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tour->GetTourCameraId() == a; }, kDeadlineMs));
        own->VideoWnd()->ResetFramesShown();
        ASSERT_TRUE(QTest::qWaitFor([&] { return own->VideoWnd()->FramesShown() > 5; }, kDeadlineMs));
    }
    CLiveCellDlg::SetTourTickMs(1000);
    CIpCameraManager::DeleteInstance();
    g_bLoggedIn = 0;
}
