// The record mark of a cell says that pictures reach the file. A schedule recording that starts
// after the source's key frame has passed, the next one 30 s away, opens its file but can write
// nothing: the cell shows live pictures without the mark. With key frames coming, the mark shows once the
// file has its first picture. Read from the screen: the mark's green inside the cell's video window.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <string>

#include "Viewcore.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/schedule/ScheduleModel.h"
#include "fixtures/RtspServer.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LivePageSetup.h"
#include "live/SchedulePushInUse.h"
#include "live/VideoWnd.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/ScreenImage.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/live/e2e/RecordingLive.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

namespace fs = std::filesystem;
using ztx::fixtures::kDeadlineMs;

namespace {

// Pixels of the schedule mark's colour in the window as it is on screen.
int MarkPixels(const CVideoWnd* w) {
    const QImage shown = ztx::test::OnScreen(w);
    int n = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            n += (shown.pixel(x, y) & 0xFFFFFF) == 0x00AA3C ? 1 : 0;
        }
    }
    return n;
}

struct MarkCase {
    int keyInterval;  // frames between key frames at the source
    bool written;     // the recording gets pictures
};

class RecordMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(RecordMark, FollowsThePicturesWritten) {
    const MarkCase c = GetParam();
    EnsureApp("live_reconnect_test");
    TempProgramDir home;
    ztx::test::BeginRecordingLive();
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    options.keyInterval = c.keyInterval;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    ASSERT_NO_FATAL_FAILURE(ztx::test::UseRecordFolder(home.Path()));
    const int id = ztx::test::AddTestCamera({.name = "Gate", .viewindex = 1, .url = server.Url("/h264")});

    std::unique_ptr<CLiveDlg> page;
    ztx::test::ShowLivePage(page, 20);
    CLiveCellDlg* cell = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (cell = page->CellFromCamera(id)) != nullptr && cell->VideoWnd()->FramesPainted() > 0; },
        kDeadlineMs))
        << "no picture";
    CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(id);
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(MarkPixels(cell->VideoWnd()), 0);

    // Record Schedule saved for the whole day, after the first picture.
    ASSERT_NO_FATAL_FAILURE(ztx::test::RecordAllDay(id));
    live::PushRecordSchedule(id, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (cam->m_nRecordFlags.load() & 4) != 0; }, kDeadlineMs))
        << "the schedule recording did not start";
    if (c.written) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return MarkPixels(cell->VideoWnd()) > 40; }, kDeadlineMs))
            << "no mark on a recording that gets pictures";
    } else {
        // Fifty more pictures reach the screen while the file waits for a key frame.
        const int painted = cell->VideoWnd()->FramesPainted();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return cell->VideoWnd()->FramesPainted() > painted + 50; }, kDeadlineMs));
        EXPECT_EQ(MarkPixels(cell->VideoWnd()), 0) << "the mark shows, the file has no picture";
        EXPECT_EQ(cam->GetWrittenRecordFlags(), 0);
        EXPECT_NE(cam->m_nRecordFlags.load() & 4, 0) << "the recording ended";
        EXPECT_TRUE(cam->GetAviRecordPath().empty()) << "a file before its first picture";
    }
    page.reset();
    CIpCameraManager::DeleteInstance();
    g_bLoggedIn = 0;
}

// 750 frames: a key frame every 30 s. (With only the stream's first, a view that starts decoding
// after the reader has let that group go, as on a busy machine, never shows a picture.)
INSTANTIATE_TEST_SUITE_P(KeyFrames, RecordMark, ::testing::Values(MarkCase{10, true}, MarkCase{750, false}),
                         [](const auto& info) { return info.param.written ? "Written" : "NothingWritten"; });

}  // namespace
