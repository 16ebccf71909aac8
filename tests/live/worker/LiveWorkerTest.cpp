// The Live page's connection worker without a widget: it reads the cells' snapshot and the
// in-memory store, and everything it has to say about cells arrives as UWM_ messages, in order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "Viewcore.h"
#include "core/db/ParamKeys.h"
#include "core/messages/Messages.h"
#include "fixtures/RtspServer.h"
#include "live/LiveGlobals.h"
#include "live/housekeeping/StorageCheck.h"
#include "live/worker/EngineCameras.h"
#include "live/worker/LiveWorker.h"
#include "live/worker/MemoryLiveStore.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/TestCameraRows.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the page: notes every message with its parameters.
class Receiver : public QObject {
public:
    struct Msg {
        int message;
        std::intptr_t w, l;
        bool operator==(const Msg& o) const { return message == o.message && w == o.w && l == o.l; }
    };
    std::vector<Msg> Of(int cameraId) {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::vector<Msg> out;
        for (const Msg& m : m_Seen) {
            if (m.l == cameraId && m.message != UWM_REMOVE_CAMERA) {
                out.push_back(m);
            }
        }
        return out;
    }
    int Count(int message) {
        std::lock_guard<std::mutex> lock(m_Lock);
        int n = 0;
        for (const Msg& m : m_Seen) {
            n += m.message == message ? 1 : 0;
        }
        return n;
    }

protected:
    void customEvent(QEvent* event) override {
        const int message = UwmMessageOf(event);
        if (message < 0) {
            return;
        }
        const auto* e = static_cast<UwmEvent*>(event);
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Seen.push_back({message, e->WParam(), e->LParam()});
    }

private:
    std::mutex m_Lock;
    std::vector<Msg> m_Seen;
};

// Free space by root, as the test says.
class FakeSpace : public live::hk::StorageEnv {
public:
    std::map<std::string, double> freeMb;
    double FreeMb(const std::string& root) override { return freeMb.count(root) ? freeMb[root] : -1; }
    std::time_t Now() override { return 0; }
    std::vector<int> RecordingCameras() override { return {}; }
    void SuspendRecording(int) override {}
    void ResumeRecording(int) override {}
    void SetSaveDir(int, const std::string&) override {}
    std::vector<std::string> OpenFiles() override { return {}; }
    void Trace(const std::string&) override {}
};

CameraRecord Row(int viewindex, int audio = 0) {
    return ztx::test::TestCameraRow({.viewindex = viewindex, .audio = audio, .onvifPort = "80"});
}

}  // namespace

TEST(LiveWorker, ReportsCellsThroughMessagesInOrderAndRecordsOnARootWithRoom) {
    EnsureApp("live_worker_test");
    TempProgramDir home;
    ztx::test::BeginLiveState();
    ztx::fixtures::RtspServer server({.width = 320, .height = 180});
    ASSERT_TRUE(server.Start());

    auto owned = std::make_unique<live::CMemoryLiveStore>();
    live::CMemoryLiveStore* store = owned.get();
    live::SetLiveStore(std::move(owned));
    const fs::path full = fs::path(home.Path()) / "full", roomy = fs::path(home.Path()) / "roomy";
    store->DbSetParamInt(kParamFree, 1024);
    store->SetParamText(kParamRecordDir, full.string() + ";" + roomy.string());
    const int live = store->AddCamera(Row(1, 1), "Live", server.Url("/h264"));
    const int dead = store->AddCamera(Row(2), "Dead", "rtsp://127.0.0.1:9/none");
    const int hidden = store->AddCamera(Row(3), "Hidden", "rtsp://127.0.0.1:9/none");
    for (int id : {live, dead, hidden}) {
        CameraRecord row{};
        ASSERT_EQ(store->DbGetCameraById(id, &row), 0);
        ASSERT_NE(live::RegisterEngineCamera(row, "cam"), nullptr);
        EXPECT_EQ(live::RegisterEngineCamera(row, "cam"), nullptr) << "registered once only";
    }

    Receiver page;
    {
        live::CLiveWorker worker(&page);
        auto space = std::make_unique<FakeSpace>();
        space->freeMb[full.string()] = 10;
        space->freeMb[roomy.string()] = 50000;
        worker.SetStorageEnv(std::move(space));
        live::SetRecordDrive(QString());
        // Every pass counts as a minute, so the dead cameras are due on every pass.
        live::SetRetryClock([&worker] { return std::int64_t(worker.PassCount()) * 60000; });
        live::CellSnapshot cells;
        cells.gridCameras = {live, dead, 0};
        cells.selectedCamera = dead;
        worker.PublishCells(cells);
        worker.SetTurnMs(1);
        worker.SetFirstLoad(true);
        worker.Start();
        // The live camera opens beside the passes, so on a busy machine it can take many of them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return worker.PassCount() >= 4 && page.Of(live).size() >= 3; },
                                    ztx::fixtures::kDeadlineMs));
        worker.Stop();
        live::SetRetryClock({});
    }

    using M = Receiver::Msg;
    // The live camera: online, its cells start (with sound, as its row says), then its schedules.
    const std::vector<M> liveSeen = page.Of(live);
    const std::vector<M> wantLive = {
        {UWM_CAMERA_STATUS, 1, live}, {UWM_CELLS_START_CAMERA, 1, live}, {UWM_APPLY_SCHEDULES, 0, live}};
    EXPECT_EQ(wantLive, liveSeen);
    // The dead one, shown and selected: offline at the first pass, the page told once that it was
    // lost, and its cells told so; from then on its cells go into the reconnecting state before
    // every try and hear of its failure, with no second word of the loss.
    const std::vector<M> deadSeen = page.Of(dead);
    ASSERT_GE(deadSeen.size(), 6u);
    EXPECT_EQ((M{UWM_CAMERA_STATUS, 2, dead}), deadSeen[0]);
    EXPECT_EQ(UWM_CAMERA_LOST, deadSeen[1].message);
    EXPECT_EQ(dead, deadSeen[1].l);
    EXPECT_EQ((M{UWM_CELLS_DISCONNECTED, 0, dead}), deadSeen[2]);
    for (size_t i = 3; i + 2 < deadSeen.size(); i += 3) {
        EXPECT_EQ((M{UWM_CELLS_RECONNECTING, 0, dead}), deadSeen[i]) << i;
        EXPECT_EQ((M{UWM_CAMERA_STATUS, 2, dead}), deadSeen[i + 1]) << i;
        EXPECT_EQ((M{UWM_CELLS_DISCONNECTED, 0, dead}), deadSeen[i + 2]) << i;
    }
    EXPECT_TRUE(live::g_bSelectedCameraOffline.load());
    // A camera no cell shows is tried too, but no cell hears of it; the page hears of its loss once.
    int hiddenLost = 0;
    for (const M& m : page.Of(hidden)) {
        if (m.message == UWM_CAMERA_LOST) {
            ++hiddenLost;
        } else {
            EXPECT_EQ(UWM_CAMERA_STATUS, m.message);
        }
    }
    EXPECT_EQ(1, hiddenLost);
    EXPECT_EQ(1, page.Count(UWM_LIVE_FIRST_LOAD));
    // The first root is below the floor: recording starts on the second.
    EXPECT_EQ(roomy.string(), live::RecordDrive().toStdString());

    live::SetLiveStore(nullptr);
    CIpCameraManager::DeleteInstance();
    g_bLoggedIn = 0;
}
