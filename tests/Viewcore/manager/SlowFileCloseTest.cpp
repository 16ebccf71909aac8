// A camera whose recording file takes long to close (a slow disk) holds up neither lookups nor the
// pacing tick of the cameras, and is deleted only once the manager thread is done with it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Viewcore.h"
#include "fixtures/AviFrames.h"
#include "fixtures/MediaClips.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"
#include "session/RecordCloseHook.h"

namespace fs = std::filesystem;
using namespace ztx::fixtures;

namespace {

// Generous: only a hang would reach it on a loaded machine.
constexpr auto kDeadline = std::chrono::seconds(30);

// Holds the first recording close until Release, as a disk that does not answer would.
struct CloseLatch {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool released = false;
    std::thread::id closer;
    std::string path;

    static CloseLatch* s_current;
    static void Hook(const char* path) { s_current->Hold(path); }

    void Hold(const char* p) {
        std::unique_lock<std::mutex> lock(m);
        if (entered) {
            return;  // only the first close is held
        }
        entered = true;
        closer = std::this_thread::get_id();
        path = p;
        cv.notify_all();
        cv.wait(lock, [this] { return released; });
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, kDeadline, [this] { return entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m);
        released = true;
        cv.notify_all();
    }
};
CloseLatch* CloseLatch::s_current = nullptr;

// Installs the latch for one test; lets any held close go and removes the hook however it ends.
class HeldClose {
public:
    HeldClose() {
        CloseLatch::s_current = &latch;
        SetRecordCloseHook(&CloseLatch::Hook);
    }
    ~HeldClose() {
        latch.Release();
        SetRecordCloseHook(nullptr);
    }
    CloseLatch latch;
};

class SlowFileClose : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        root = MakeTempDir("slow_close");
        manager = CIpCameraManager::GetInstance();
        for (int id : {1, 2}) {
            CIpCamera* cam = manager->AddIpCamera(id, "Cam" + std::to_string(id), "127.0.0.1", false);
            ASSERT_NE(cam, nullptr);
            cam->SetSaveDir(root);
            cam->SetSmoothStream(1);  // the pacing tick reaches its session
            ASSERT_EQ(cam->OpenMainStreamVideo(server.Url("/h264", true), true), 0);
        }
        recorder = manager->GetIpCamera(1);
    }
    void TearDown() override {
        if (manager != nullptr) {
            manager->DelAllCamera();
        }
        CIpCameraManager::DeleteInstance();
        fs::remove_all(root);
    }

    // A motion recording of 2 s: its file is made at its first picture (a key frame comes every
    // second), and the manager thread closes it on a later tick.
    void StartRecordingTheManagerCloses() {
        recorder->SetMotionSaveType(1, 0, 2);
        ASSERT_EQ(recorder->StartSaveAvi(kRecordMotion), 0);
    }

    RtspServer server;
    std::string root;
    CIpCameraManager* manager = nullptr;
    CIpCamera* recorder = nullptr;
};

// The files in the folder of an unfinished recording that bear its name and a length
// ("<stem>_<seconds>.avi").
std::vector<std::string> FinishedNames(const std::string& unfinished) {
    const fs::path p(unfinished);
    const std::string stem = p.stem().string() + "_";
    std::vector<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(p.parent_path())) {
        const std::string name = e.path().filename().string();
        const std::string seconds =
            name.size() > stem.size() + 4 ? name.substr(stem.size(), name.size() - stem.size() - 4) : "";
        if (name.rfind(stem, 0) == 0 && e.path().extension() == ".avi" && !seconds.empty() &&
            seconds.find_first_not_of("0123456789") == std::string::npos) {
            out.push_back(e.path().string());
        }
    }
    return out;
}

// Runs calls on another thread while the close is held; false when they did not finish by the
// deadline, after letting the close go so that they end.
template <class Fn>
bool FinishesWhileHeld(HeldClose& held, Fn fn) {
    auto calls = std::async(std::launch::async, fn);
    if (calls.wait_for(kDeadline) != std::future_status::ready) {
        held.latch.Release();
        calls.wait();
        return false;
    }
    return calls.get();
}

TEST_F(SlowFileClose, LookupsAndPacingGoOnWhileTheManagerClosesAFile) {
    HeldClose held;
    StartRecordingTheManagerCloses();
    ASSERT_TRUE(held.latch.WaitEntered()) << "the manager never closed the recording";
    EXPECT_NE(held.latch.closer, std::this_thread::get_id());

    // While that close is held: what the GUI and the 2 ms ticker call.
    EXPECT_TRUE(FinishesWhileHeld(held, [&] {
        const bool found = manager->GetIpCamera(2) != nullptr && manager->GetIpCamera(1) == recorder;
        for (int tick = 0; tick < 10; ++tick) {
            manager->SendVideoCond();
        }
        return found && manager->GetCameraIds().size() == 2u;
    })) << "a lookup or the pacing tick waited for the file close";
    // The reader writes on while the close waits: the file gets pictures, so it must be kept.
    ASSERT_TRUE(WaitFor([&] { return AviVideoFrames(held.latch.path) > 0; }));
    held.latch.Release();
    // The held file was finished afterwards all the same, under its name with its length.
    EXPECT_TRUE(WaitFor([&] { return manager->GetOpenRecordPaths().empty(); }, 30000));
    EXPECT_FALSE(fs::exists(held.latch.path)) << "not renamed to its finished name";
    const std::vector<std::string> finished = FinishedNames(held.latch.path);
    ASSERT_EQ(1u, finished.size()) << held.latch.path;
    EXPECT_GT(AviVideoFrames(finished[0]), 0) << finished[0];
}

TEST_F(SlowFileClose, ACameraIsDeletedOnlyAfterTheManagerIsDoneWithIt) {
    HeldClose held;
    StartRecordingTheManagerCloses();
    ASSERT_TRUE(held.latch.WaitEntered());

    std::promise<void> deleted;
    std::future<void> deletedDone = deleted.get_future();
    std::thread deleter([&] {
        manager->DelIpCamera(1);
        deleted.set_value();
    });
    // Out of the list at once, so nobody finds it any more, but not deleted while the manager
    // thread is inside its close.
    EXPECT_TRUE(FinishesWhileHeld(held, [&] {
        while (manager->GetIpCamera(1) != nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return manager->GetIpCamera(2) != nullptr &&
               deletedDone.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    }));
    held.latch.Release();
    EXPECT_EQ(deletedDone.wait_for(kDeadline), std::future_status::ready);
    deleter.join();
    recorder = nullptr;
    EXPECT_EQ(manager->GetCameraIds(), (std::vector<int>{2}));
}

}  // namespace
