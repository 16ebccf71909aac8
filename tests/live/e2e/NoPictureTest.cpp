// A camera in a cell whose RTSP exchange and sound go on while its video never comes: every open
// fails, the cell and the device tree say that no picture comes, and the event log holds one row
// for the whole run of retries, and one more when the camera shows pictures again.
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidgetItem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Viewcore.h"
#include "core/db/Db.h"
#include "fixtures/RtspProxy.h"
#include "fixtures/RtspServer.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/VideoWnd.h"
#include "manager/IpCameraManager.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/ScreenImage.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/live/e2e/RecordingLive.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/EventRows.h"
#include "tests/support/TestApp.h"
#include "users/log/LogWriter.h"

using ztx::fixtures::kDeadlineMs;
using ztx::fixtures::RtspProxy;

namespace {

constexpr int kShortDeadlineMs = 1500;

// The event log's connection rows in the order written: (event, detail).
std::vector<std::pair<int, std::string>> ConnectionRows() {
    return EventRowsOf(kLogEventConnectionLost, kLogEventConnectionBack);
}

TEST(NoPictureOnThePage, SaysWhyAndLogsOneRowForTheRunOfRetries) {
    EnsureApp("live_reconnect_test");
    TempProgramDir home;
    ztx::test::BeginRecordingLive();
    ztx::fixtures::RtspServer server(ztx::test::SmallRecordedStream());
    ASSERT_TRUE(server.Start());
    server.Url("/h264pcmu20");  // held ready: the source answers at once
    constexpr int kFailedOpens = 3;
    const RtspProxy::Behaviour soundOnly{
        .mode = RtspProxy::Mode::kDropVideo, .afterMs = 0, .forMs = 10 * kDeadlineMs};
    RtspProxy proxy(server.Port(), {soundOnly, soundOnly, soundOnly, RtspProxy::Behaviour{}});
    const int id =
        ztx::test::AddTestCamera({.name = "Yard", .viewindex = 1, .url = proxy.Url("/h264pcmu20", false)});

    std::unique_ptr<CLiveDlg> page;
    ztx::test::ShowLivePage(page, 20, kShortDeadlineMs);
    int failures = 0;
    QObject::connect(page.get(), &CLiveDlg::CameraStatusChanged,
                     [&](int cameraId, int status) { failures += cameraId == id && status == 2 ? 1 : 0; });
    const QString why = QStringLiteral("[No picture from the camera]");
    CLiveCellDlg* cell = nullptr;
    QTreeWidgetItem* item = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            cell = page->CellFromCamera(id);
            item = page->FindCameraItem(id);
            return cell != nullptr && item != nullptr && cell->VideoWnd()->StatusText() == "Disconnect...";
        },
        kDeadlineMs));
    CVideoWnd* wnd = cell->VideoWnd();
    EXPECT_EQ(wnd->ReasonText(), why);
    EXPECT_GT(ztx::test::RedReasonPixels(wnd), 20) << "the reason is not drawn in the cell";
    EXPECT_EQ(item->toolTip(0), why);

    ASSERT_TRUE(QTest::qWaitFor([&] { return failures >= kFailedOpens; }, 3 * kDeadlineMs)) << failures;
    EXPECT_EQ(
        ConnectionRows(),
        (std::vector<std::pair<int, std::string>>{{kLogEventConnectionLost, "Yard " + why.toStdString()}}));

    // The video comes from the next connection on: pictures, no reason, and the run's end logged.
    ztx::test::UseLongOpenDeadline();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd->FramesPainted() > 0; }, kDeadlineMs))
        << "no picture in the cell: " << wnd->StatusText().toStdString();
    EXPECT_TRUE(wnd->ReasonText().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->toolTip(0).isEmpty(); }, kDeadlineMs))
        << item->toolTip(0).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ConnectionRows().size() >= 2; }, kDeadlineMs));
    EXPECT_EQ(ConnectionRows(), (std::vector<std::pair<int, std::string>>{
                                    {kLogEventConnectionLost, "Yard " + why.toStdString()},
                                    {kLogEventConnectionBack, "Yard"}}));
    page.reset();
    CIpCameraManager::DeleteInstance();
    g_bLoggedIn = 0;
}

}  // namespace
