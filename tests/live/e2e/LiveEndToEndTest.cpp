// The main road: a camera from the settings database is dropped on a cell, the connection thread
// opens it and frames show; a dead server shows Disconnect and the offline status, a restarted
// one is reopened; a camera that keeps failing is tried on the scheduled passes; a P2P device
// found through the settings store shows its video.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QTreeWidgetItem>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "SimProcess.h"
#include "Viewcore.h"
#include "core/common/Registry.h"
#include "core/controls/DragTreeCtrl.h"
#include "core/db/Db.h"
#include "core/messages/Messages.h"
#include "fixtures/Ports.h"
#include "fixtures/RtspServer.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "shell/P2PStartup.h"
#include "sys/SettingsStore.h"
#include "tests/fixtures/AviFrames.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/ScreenImage.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace fs = std::filesystem;

namespace {

int AddRtspCamera(const std::string& url, const char* name, int viewindex, const std::string& subUrl = "") {
    return ztx::test::AddTestCamera({.name = name,
                                     .viewindex = viewindex,
                                     .streammode = subUrl.empty() ? "0" : "2",
                                     .url = url,
                                     .liveUrl = subUrl,
                                     .webPorts = true});
}

// A P2P device (type 3) by its device ID, shown in cell 1, with the simulator's login; its id, or
// 0 when the row was refused.
int AddP2PCamera(const char* deviceId, const char* name) {
    CameraRecord cam{};
    std::snprintf(cam.ip, sizeof cam.ip, "%s", deviceId);
    std::strcpy(cam.status, "1");
    std::strcpy(cam.type, "3");
    std::strcpy(cam.streammode, "0");
    std::strcpy(cam.username, "admin");
    std::strcpy(cam.password, "123456");
    cam.viewindex = 1;
    DeviceRecord device{};
    std::snprintf(device.name, sizeof device.name, "%s", name);
    ProfileRecord profile{};
    std::strcpy(profile.protocol, "1");
    return DbAddCamera(&cam, &device, &profile, &profile, 1) == 0 ? cam.id : 0;
}

bool Near(QColor got, QColor want, int tol) {
    return std::abs(got.red() - want.red()) <= tol && std::abs(got.green() - want.green()) <= tol &&
           std::abs(got.blue() - want.blue()) <= tol;
}

class LiveEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApp("live_e2e_test"); }
    void SetUp() override {
        g_bLoggedIn = 1;
        g_bD3DOutput = 0;
        live::g_dLiveZoom = 1.0;
        CIpCameraManager::GetInstance();
    }
    void TearDown() override {
        page_.reset();
        live::SetRetryClock({});
        CIpCameraManager::DeleteInstance();
        g_bLoggedIn = 0;
    }
    void StartPage(int turnMs) { ztx::test::ShowLivePage(page_, turnMs); }
    // The retry clock counts 5 s per connection pass of the page.
    void StartPageOnPassClock(int turnMs) {
        live::SetRetryClock([this] {
            CLiveDlg* p = clockPage_.load();
            return p != nullptr ? std::int64_t(p->PassCount()) * 5000 : std::int64_t(0);
        });
        StartPage(turnMs);
        clockPage_ = page_.get();
    }
    QTreeWidgetItem* CameraItem(int id) { return page_->FindCameraItem(id); }

    TempProgramDir home_;
    std::unique_ptr<CLiveDlg> page_;
    std::atomic<CLiveDlg*> clockPage_{nullptr};  // read by the clock until the page is gone
};

}  // namespace

TEST_F(LiveEndToEnd, DroppedCameraShowsFramesReconnectsAndRecords) {
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    const int id = AddRtspCamera(server.Url("/h264"), "Door", 0);
    StartPage(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_->PassCount() >= 1; }, kDeadlineMs));  // first load done

    // Drop the camera from the tree on the first cell.
    QTreeWidgetItem* item = CameraItem(id);
    ASSERT_NE(item, nullptr);
    CLiveCellDlg* cell = page_->CellFromIndex(0);
    ASSERT_NE(cell, nullptr);
    const QPoint drop = cell->mapToGlobal(cell->rect().center());
    UwmEvent dropEvent(UWM_TREE_DROP, reinterpret_cast<WPARAM_T>(item), reinterpret_cast<LPARAM_T>(&drop));
    QCoreApplication::sendEvent(page_.get(), &dropEvent);
    ASSERT_EQ(cell->CameraId(), id);
    CVideoWnd* wnd = cell->VideoWnd();

    // Frames show the test pattern: top-right red, bottom-left green, bottom-right blue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd->FramesShown() > 10; }, kDeadlineMs))
        << "no frames " << CIpCameraManager::GetInstance()->GetIpCamera(id)->GetWidth();
    QTest::qWait(100);
    // Both on screen (the window's own pixels) and in a grab.
    for (const QImage& shot : {ztx::test::OnScreen(wnd), wnd->grab().toImage()}) {
        ASSERT_FALSE(shot.isNull());
        const int w = shot.width(), h = shot.height();
        EXPECT_TRUE(Near(shot.pixelColor(w * 3 / 4, h / 2 - h / 8), QColor(255, 0, 0), 60))
            << shot.pixelColor(w * 3 / 4, h / 2 - h / 8).name().toStdString();
        EXPECT_TRUE(Near(shot.pixelColor(w / 4, h / 2 + h / 8), QColor(0, 255, 0), 60))
            << shot.pixelColor(w / 4, h / 2 + h / 8).name().toStdString();
        EXPECT_TRUE(Near(shot.pixelColor(w * 3 / 4, h / 2 + h / 8), QColor(0, 0, 255), 60))
            << shot.pixelColor(w * 3 / 4, h / 2 + h / 8).name().toStdString();
    }

    // Manual recording and a snapshot land in the camera's folders.
    const std::string root = home_.Path() + "/rec";
    fs::create_directories(root);
    live::SetRecordDrive(QString::fromStdString(root));
    ASSERT_EQ(cell->TakeSnapshot(), 0);
    ASSERT_EQ(cell->StartManualRecord(), 0);
    EXPECT_TRUE(cell->IsRecording());
    // Two key intervals of the source in the file.
    // Its file is made at its first picture.
    std::string recording;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            recording = wnd->Camera()->GetAviRecordPath();
            return !recording.empty();
        },
        kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ztx::fixtures::AviVideoFrames(recording) >= 50; }, kDeadlineMs))
        << ztx::fixtures::AviVideoFrames(recording);
    EXPECT_EQ(cell->StopManualRecord(), 0);
    const fs::path cameraDir = fs::path(root) / "ZTX" / ("Door+" + std::to_string(id));
    const fs::path dayDir =
        cameraDir / "OV_Record" / QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(dayDir) && !fs::is_empty(dayDir); }, kDeadlineMs))
        << dayDir;
    for (const auto& f : fs::directory_iterator(dayDir)) {
        EXPECT_EQ(f.path().extension(), ".avi");
        EXPECT_GT(fs::file_size(f.path()), 1000u);
    }
    const fs::path snapDir = cameraDir / "IMAGE-MANUAL";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(snapDir) && !fs::is_empty(snapDir); }, kDeadlineMs))
        << snapDir;

    // The server goes away: the window shows Disconnect (no reason: nothing refused it) and the
    // camera turns offline.
    server.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd->StatusText() == "Disconnect..."; }, kDeadlineMs));
    EXPECT_TRUE(wnd->ReasonText().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            CameraRecord row{};
            return DbGetCameraById(id, &row) == 0 && std::string(row.status) == "2";
        },
        kDeadlineMs));

    // Back again: the next due pass reopens it and frames flow.
    ASSERT_TRUE(server.Start());
    wnd->ResetFramesShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd->FramesShown() > 5; }, kDeadlineMs)) << "not reopened";
    CameraRecord row{};
    ASSERT_EQ(DbGetCameraById(id, &row), 0);
    EXPECT_STREQ(row.status, "1");
}

// A camera that never answers is tried only on passes 1, 2, 3, 6, 11, 21, 51, 111, 312 and 471 of
// its failure run. The passes here follow each other without a pause, faster than an open fails;
// the passes that find the camera's open still running take it once, when that open has ended,
// so the run is counted in the passes that looked at the camera: each failure is told with the
// count of those before it in the run.
TEST_F(LiveEndToEnd, FailingCameraIsTriedOnScheduledPasses) {
    const int port = ztx::fixtures::FreeTcpPort();
    const int id = AddRtspCamera("rtsp://127.0.0.1:" + std::to_string(port) + "/none", "Dead", 1);
    std::vector<int> tried;
    live::SetRetryClock([] { return std::int64_t(0); });  // no time passes: the passes alone count
    StartPage(0);
    QObject::connect(page_.get(), &CLiveDlg::CameraStatusChanged, [&](int cameraId, int status) {
        if (cameraId == id && status == 2) {
            tried.push_back(page_->Retry().Peek(id) + 1);
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return tried.size() >= 10; }, 120000)) << page_->PassCount();
    tried.resize(10);
    EXPECT_EQ(tried, (std::vector<int>{1, 2, 3, 6, 11, 21, 51, 111, 312, 471}));
}

// A P2P device that answers "offline": the cell says "Disconnect...", not "Disable...", and the
// device tree's tip on the camera says why.
TEST_F(LiveEndToEnd, RefusedP2PCameraShowsDisconnect) {
    const char* mac = "00E04C680011";
    SimProcess sim({"--state", "offline", "--mac", mac, "--seconds", "1"});
    ASSERT_TRUE(sim.ok());
    ASSERT_EQ(0, P2PSetServerAddress("127.0.0.1", static_cast<unsigned short>(sim.port())));
    ASSERT_EQ(0, P2PSetUidServerHost(("127.0.0.1:" + std::to_string(sim.httpPort())).c_str()));
    const int id = AddP2PCamera(mac, "Remote");
    ASSERT_GT(id, 0);
    StartPage(5);
    CLiveCellDlg* cell = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (cell = page_->CellFromCamera(id)) != nullptr && page_->PassCount() >= 1; },
        kDeadlineMs));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return cell->VideoWnd()->StatusText() == "Disconnect..."; }, kDeadlineMs))
        << cell->VideoWnd()->StatusText().toStdString();
    EXPECT_EQ(cell->VideoWnd()->State(), CVideoWnd::kStateDisconnect);
    QTreeWidgetItem* item = CameraItem(id);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->toolTip(0) == "[Device is offline]"; }, kDeadlineMs))
        << item->toolTip(0).toStdString();
    page_.reset();
    DestroyGlobalP2pRes();
}

// A device ID the P2P server does not know as active: the tree's tip says so.
TEST_F(LiveEndToEnd, InactiveP2PCameraSaysSoInTheTreeTip) {
    const char* mac = "5AE290000099";
    SimProcess sim({"--state", "inactive", "--mac", mac, "--seconds", "1"});
    ASSERT_TRUE(sim.ok());
    ASSERT_EQ(0, P2PSetServerAddress("127.0.0.1", static_cast<unsigned short>(sim.port())));
    ASSERT_EQ(0, P2PSetUidServerHost(("127.0.0.1:" + std::to_string(sim.httpPort())).c_str()));
    const int id = AddP2PCamera(mac, "Shed");
    ASSERT_GT(id, 0);
    StartPage(5);
    QTreeWidgetItem* item = CameraItem(id);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->toolTip(0) == "[Device is not active]"; }, kDeadlineMs))
        << item->toolTip(0).toStdString();
    page_.reset();
    DestroyGlobalP2pRes();
}

// A P2P device that refused the password and is then stopped: the tree's tip and the cell give up
// the refusal with the first attempt that finds the device gone (nothing refused it now:
// "Disconnect..." and no reason); back and refusing again, the refusal is shown again. Only an
// attempt under way at the change may still tell the old story. The retry clock runs 5 s a pass,
// so the placed camera is tried every few passes.
TEST_F(LiveEndToEnd, P2PReasonFollowsTheLatestAttempt) {
    const char* mac = "00E04C680012";
    const std::vector<std::string> refusing{"--password", "other", "--mac",   mac,
                                            "--seconds",  "1",     "--audio", "none"};
    auto sim = std::make_unique<SimProcess>(refusing);
    ASSERT_TRUE(sim->ok());
    const int port = sim->port(), httpPort = sim->httpPort();
    ASSERT_EQ(0, P2PSetServerAddress("127.0.0.1", static_cast<unsigned short>(port)));
    ASSERT_EQ(0, P2PSetUidServerHost(("127.0.0.1:" + std::to_string(httpPort)).c_str()));
    const int id = AddP2PCamera(mac, "Gate");
    ASSERT_GT(id, 0);
    StartPageOnPassClock(2);
    CLiveCellDlg* cell = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (cell = page_->CellFromCamera(id)) != nullptr; }, kDeadlineMs));
    CVideoWnd* wnd = cell->VideoWnd();
    QTreeWidgetItem* item = CameraItem(id);
    ASSERT_NE(item, nullptr);
    // What the tip and the cell say after each failed attempt.
    const QString refused = QStringLiteral("[Incorrect Username or Password]");
    std::vector<std::pair<QString, bool>> told;
    QObject::connect(page_.get(), &CLiveDlg::CameraStatusChanged, [&](int cameraId, int status) {
        if (cameraId == id && status == 2) {
            told.emplace_back(item->toolTip(0), ztx::test::RedReasonPixels(wnd) > 20);
        }
    });
    auto toldSince = [&](std::size_t from, const QString& tip, bool red) {
        std::size_t n = 0;
        for (std::size_t i = from; i < told.size(); ++i) {
            n += told[i] == std::make_pair(tip, red) ? 1 : 0;
        }
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return toldSince(0, refused, true) > 0; }, kDeadlineMs))
        << item->toolTip(0).toStdString();

    sim.reset();
    std::size_t from = told.size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return toldSince(from, QString(), false) > 0; }, kDeadlineMs))
        << item->toolTip(0).toStdString();
    EXPECT_LE(toldSince(from, refused, true), 1u);
    EXPECT_EQ(wnd->StatusText(), "Disconnect...");

    std::vector<std::string> again = refusing;
    again.insert(again.end(), {"--port", std::to_string(port), "--http-port", std::to_string(httpPort)});
    sim = std::make_unique<SimProcess>(again);
    ASSERT_TRUE(sim->ok());
    from = told.size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return toldSince(from, refused, true) > 0; }, kDeadlineMs))
        << item->toolTip(0).toStdString();
    EXPECT_LE(toldSince(from, QString(), false), 1u);
    page_.reset();
    DestroyGlobalP2pRes();
}

// A P2P device away from the default ports, as a user runs the simulator next to a real one: the
// settings store names the device and the UID query, start-up reads them, and the cell shows the
// device's video.
TEST_F(LiveEndToEnd, P2PDeviceNamedInTheSettingsStoreShowsItsVideo) {
    SimProcess sim({"--seconds", "2", "--audio", "none"});
    ASSERT_TRUE(sim.ok());
    ASSERT_NE(sim.port(), 32100);
    CRegistry reg;
    ASSERT_EQ(1, reg.WriteValue(RegRoot::CurrentUser, kRegProductKey, kRegP2PServer,
                                QStringLiteral("127.0.0.1:%1").arg(sim.port())));
    ASSERT_EQ(1, reg.WriteValue(RegRoot::CurrentUser, kRegProductKey, kRegP2PUidServer,
                                QStringLiteral("127.0.0.1:%1").arg(sim.httpPort())));
    ApplyP2PSettings();
    EXPECT_EQ(P2PGetUidServerHost(), "127.0.0.1:" + std::to_string(sim.httpPort()));

    // The device ID the simulator printed, as the P2P page stores it.
    const int id = AddP2PCamera("5AE290000001", "Cabin");
    ASSERT_GT(id, 0);
    StartPage(5);
    CLiveCellDlg* cell = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (cell = page_->CellFromCamera(id)) != nullptr; }, kDeadlineMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell->VideoWnd()->FramesShown() > 10; }, kDeadlineMs))
        << cell->VideoWnd()->StatusText().toStdString();
    page_.reset();
    DestroyGlobalP2pRes();
    CSettingsStore::Remove(kRegProductKey, kRegP2PServer);
    CSettingsStore::Remove(kRegProductKey, kRegP2PUidServer);
}

// The folder the cell hands to the shell after a snapshot or a manual recording is the one the
// engine wrote into, also for a name that the engine's sanitiser changes (an empty one).
TEST_F(LiveEndToEnd, CellOpensTheFoldersTheEngineWrites) {
    ztx::fixtures::RtspServer::Options options;
    options.width = 160;
    options.height = 96;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    const int id = AddRtspCamera(server.Url("/h264"), "", 0);
    StartPage(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_->PassCount() >= 1; }, kDeadlineMs));
    page_->PlayCamera(id);
    CLiveCellDlg* cell = page_->CellFromCamera(id);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->VideoWnd()->FramesShown() > 3; }, kDeadlineMs));
    const std::string root = home_.Path() + "/rec";
    fs::create_directories(root);
    live::SetRecordDrive(QString::fromStdString(root));
    live::TakeOpenFolder();
    ASSERT_EQ(cell->TakeSnapshot(), 0);
    const std::string snaps = live::TakeOpenFolder().toStdString();
    ASSERT_EQ(snaps.rfind(root + "/ZTX/", 0), 0u) << snaps;
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(snaps) && !fs::is_empty(snaps); }, kDeadlineMs))
        << snaps;
    ASSERT_EQ(cell->StartManualRecord(), 0);
    const std::string day = live::TakeOpenFolder().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(day) && !fs::is_empty(day); }, kDeadlineMs)) << day;
    EXPECT_EQ(cell->StopManualRecord(), 0);
}

// Ten minutes of outage on a pass clock of 5 s per pass: a camera on the grid is tried at least
// every 60 s, so it is live again within 65 s of its source coming back.
TEST_F(LiveEndToEnd, PlacedCameraReturnsWithinAMinuteAfterLongOutage) {
    ztx::fixtures::RtspServer::Options options;
    options.width = 160;
    options.height = 96;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    const std::string url = server.Url("/h264");
    server.Stop();
    const int id = AddRtspCamera(url, "Yard", 1);
    StartPageOnPassClock(2);
    std::vector<int> tried;
    int live = 0;
    QObject::connect(page_.get(), &CLiveDlg::CameraStatusChanged, [&](int cameraId, int status) {
        if (cameraId == id) {
            (status == 2 ? tried.push_back(page_->PassCount()) : void(live = page_->PassCount()));
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_->PassCount() >= 120; }, 120000));  // 600 s
    ASSERT_TRUE(server.Start());
    const int back = page_->PassCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live > 0 || page_->PassCount() > back + 40; }, 120000));
    ASSERT_GT(live, 0) << "not live again by pass " << page_->PassCount() << " (back at " << back << ")";
    EXPECT_LE((live - back) * 5, 65) << "back at pass " << back << ", live at " << live;
    ASSERT_GE(tried.size(), 8u);
    for (std::size_t i = 1; i < tried.size(); ++i) {
        EXPECT_LE((tried[i] - tried[i - 1]) * 5, 60)
            << "between passes " << tried[i - 1] << " and " << tried[i];
    }
    page_.reset();
}

// Automatic stream choice: a view narrower than 480 pixels decodes the sub stream; widening it
// switches to the main stream with the next frame.
TEST_F(LiveEndToEnd, AutomaticStreamFollowsViewWidth) {
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    const int id = AddRtspCamera(server.Url("/h264"), "Drive", 0, server.Url("/h264pcmu"));
    StartPage(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_->PassCount() >= 1; }, kDeadlineMs));
    page_->PlayCamera(id);
    CLiveCellDlg* cell = page_->CellFromCamera(id);
    ASSERT_NE(cell, nullptr);
    CVideoWnd* wnd = cell->VideoWnd();
    ASSERT_LT(wnd->width(), 480);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return wnd->FramesShown() > 5 && wnd->CurrentStream() == 2; }, kDeadlineMs))
        << wnd->CurrentStream();
    page_->SetLayout(1, 0);
    page_->RebuildGrid();
    ASSERT_GE(wnd->width(), 480);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd->CurrentStream() == 1; }, kDeadlineMs));
    wnd->ResetFramesShown();
    EXPECT_TRUE(QTest::qWaitFor([&] { return wnd->FramesShown() > 5; }, kDeadlineMs));
}
