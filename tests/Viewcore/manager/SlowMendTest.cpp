// A file ended by a full disk is mended on a slow disk: meanwhile the manager thread goes on
// serving the other cameras (their splits and starts), and the mended file ends whole under its
// finished name.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Viewcore.h"
#include "fixtures/AviFrames.h"
#include "fixtures/MediaClips.h"
#include "fixtures/Process.h"
#include "fixtures/RtspServer.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/Wait.h"
#include "media/AviCutEnd.h"
#include "record/PendingRecordEnds.h"

namespace fs = std::filesystem;
using namespace ztx::fixtures;

namespace {

// Holds every mend until Release, as a disk that answers slowly would.
struct MendLatch {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> entered;
    bool released = false;

    static MendLatch* s_current;
    static void Hook(const char* path) { s_current->Hold(path); }

    void Hold(const char* p) {
        std::unique_lock<std::mutex> lock(m);
        entered.push_back(p);
        cv.wait(lock, [this] { return released; });
    }
    std::string First() {
        std::lock_guard<std::mutex> lock(m);
        return entered.empty() ? std::string() : entered.front();
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m);
        released = true;
        cv.notify_all();
    }
};
MendLatch* MendLatch::s_current = nullptr;

class HeldMend {
public:
    HeldMend() {
        MendLatch::s_current = &latch;
        FFMpegSetAviMendHook(&MendLatch::Hook);
    }
    ~HeldMend() {
        latch.Release();
        FFMpegSetAviMendHook(nullptr);
    }
    MendLatch latch;
};

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The finished files ("<stem>_<seconds>.avi") of an unfinished name.
std::vector<std::string> FinishedNames(const std::string& unfinished) {
    const fs::path p(unfinished);
    const std::string stem = p.stem().string() + "_";
    std::vector<std::string> out;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(p.parent_path(), ec)) {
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

bool Listed(const std::vector<std::string>& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

struct FullDisk {
    std::string filler;
    std::string failing;  // the camera's file when the disk filled
    std::string mending;  // the file the held mend was given
};

// Records `cam` onto `disk` until its file holds pictures, then fills the disk and waits for the
// mend of the failed file, which `held` keeps from finishing.
void FillWhileRecording(CIpCamera* cam, const SmallDisk& disk, std::optional<HeldMend>& held, FullDisk& out) {
    ASSERT_EQ(0, cam->StartSaveAvi(kRecordManual));
    ASSERT_TRUE(WaitFor([&] {
        out.failing = cam->GetAviRecordPath();
        return AviVideoFrames(out.failing) > 0;
    }));

    held.emplace();
    out.filler = disk.Path() + "/other.bin";
    FillToTheLastByte(out.filler);
    ASSERT_TRUE(WaitFor([&] { return !held->latch.First().empty(); })) << "the full file was never mended";
    out.mending = held->latch.First();
}

class SlowMend : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        root = MakeTempDir("slow_mend");
        manager = CIpCameraManager::GetInstance();
    }
    void TearDown() override {
        if (manager != nullptr) {
            manager->DelAllCamera();
        }
        CIpCameraManager::DeleteInstance();
        fs::remove_all(root);
    }
    CIpCamera* Open(int id, const std::string& name, const std::string& dir) {
        CIpCamera* cam = manager->AddIpCamera(id, name, "127.0.0.1", false);
        EXPECT_NE(cam, nullptr);
        if (cam != nullptr) {
            cam->SetSaveDir(dir);
            EXPECT_EQ(cam->OpenMainStreamVideo(server.Url("/h264", true), false), 0);
        }
        return cam;
    }

    RtspServer server;
    std::string root;
    CIpCameraManager* manager = nullptr;
};

TEST_F(SlowMend, AMendHeldLongHoldsNoOtherCamerasSplitOrStart) {
    SmallDisk disk(root + "/disk", 8);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    CIpCamera* full = Open(1, "Dock", disk.Path());
    CIpCamera* other = Open(2, "Yard", root);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(other, nullptr);
    std::optional<HeldMend> held;
    FullDisk fill;
    ASSERT_NO_FATAL_FAILURE(FillWhileRecording(full, disk, held, fill));
    const std::string& filler = fill.filler;
    const std::string& mending = fill.mending;

    // The other camera splits on the manager thread and starts again from this one.
    manager->SetMaxFileSec(1);
    ASSERT_EQ(0, other->StartSaveAvi(kRecordManual));
    std::vector<std::string> seen;
    const bool splits = WaitFor([&] {
        const std::string path = other->GetAviRecordPath();
        if (!path.empty() && !Listed(seen, path)) {
            seen.push_back(path);
        }
        return seen.size() >= 3;
    });
    if (!splits) {
        held->latch.Release();  // else what follows waits for the camera the mend holds
    }
    ASSERT_TRUE(splits) << "the other camera's splits waited for the mend";
    other->StopSaveAvi(kRecordAll);
    EXPECT_EQ(0, other->StartSaveAvi(kRecordManual)) << "the other camera's start waited for the mend";
    other->StopSaveAvi(kRecordAll);
    // While that mend is held: the file is kept from any clean-up and is no longer the camera's
    // open file, whose failure stays reported.
    EXPECT_TRUE(Listed(PendingRecordPaths(), mending));
    EXPECT_NE(mending, full->GetAviRecordPath());
    EXPECT_NE(0, full->GetRecordWriteError(nullptr));

    ASSERT_TRUE(fs::exists(mending)) << "not named before it is mended";

    fs::remove(filler);  // room for its index
    held->latch.Release();
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(mending) && !Listed(PendingRecordPaths(), mending); }))
        << "never got its finished name";
    const std::vector<std::string> finished = FinishedNames(mending);
    ASSERT_EQ(1u, finished.size()) << mending;
    const std::string probeLog = root + "/probe.log";
    ASSERT_EQ(0, RunProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-count_packets",
                             "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", finished[0]},
                            probeLog));
    EXPECT_GT(std::atoi(ReadAll(probeLog).c_str()), 0) << finished[0];
    const std::string decodeLog = root + "/decode.log";
    EXPECT_EQ(0, RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", finished[0], "-f", "null", "-"},
                            decodeLog));
    EXPECT_EQ("", ReadAll(decodeLog)) << finished[0];
    full->StopSaveAvi(kRecordAll);
}

// A camera renamed while its failed file waits for the mend: the file is finished all the same,
// in the folder it was recorded into, which the search lists for the camera by its id; the next
// file goes into the folder of the new name.
TEST_F(SlowMend, AFileMendedAfterItsCameraWasRenamedGetsItsFinishedName) {
    SmallDisk disk(root + "/disk", 8);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    CIpCamera* cam = Open(1, "Dock", disk.Path());
    ASSERT_NE(cam, nullptr);
    std::optional<HeldMend> held;
    FullDisk fill;
    ASSERT_NO_FATAL_FAILURE(FillWhileRecording(cam, disk, held, fill));
    const std::string& filler = fill.filler;
    const std::string& mending = fill.mending;
    ASSERT_EQ(fill.failing, mending);

    cam->SetName("Dock Two");
    fs::remove(filler);
    held->latch.Release();
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(mending) && !Listed(PendingRecordPaths(), mending); }))
        << "never got its finished name";
    const std::vector<std::string> finished = FinishedNames(mending);
    ASSERT_EQ(1u, finished.size()) << mending;
    EXPECT_EQ(disk.Path() + "/ZTX/Dock+1",
              fs::path(finished[0]).parent_path().parent_path().parent_path().string());
    const std::string decodeLog = root + "/decode.log";
    EXPECT_EQ(0, RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", finished[0], "-f", "null", "-"},
                            decodeLog));
    EXPECT_EQ("", ReadAll(decodeLog)) << finished[0];

    // Recording goes on under the new name once there is room.
    std::string next;
    ASSERT_TRUE(WaitFor([&] {
        next = cam->GetAviRecordPath();
        return !next.empty() && AviVideoFrames(next) > 0;
    })) << "no new file after the mend";
    EXPECT_EQ(0u, next.rfind(disk.Path() + "/ZTX/Dock Two+1/", 0)) << next;
    cam->StopSaveAvi(kRecordAll);
}

}  // namespace
