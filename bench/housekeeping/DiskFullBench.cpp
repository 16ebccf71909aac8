// Seconds without a growing file after a full disk gets room back: cameras record a busy RTSP
// source (4 Mbit/s) into a small tmpfs, other data fills it to the last byte, and once the files
// have ended the other data goes. Printed per round and camera: from the fill to the file's end,
// and from the room's return to a new file that grows. Needs the right to mount a tmpfs.
// With a floor (MB), the cameras record on an all-day schedule and the Live page's housekeeping
// worker runs beside them with that floor: it holds recording while the disk is full, and the
// new file starts only once it lets recording go on.
//   bench-bin/disk_full_bench [rounds] [cameras] [floor MB]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Viewcore.h"
#include "core/db/ParamKeys.h"
#include "core/services/Globals.h"
#include "fixtures/MediaClips.h"
#include "fixtures/RtspServer.h"
#include "fixtures/SmallDisk.h"
#include "live/housekeeping/EngineStorageEnv.h"
#include "live/housekeeping/Housekeeping.h"
#include "live/worker/MemoryLiveStore.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

uintmax_t SizeOf(const std::string& path) {
    std::error_code ec;
    const uintmax_t n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

// Waits until done() or 60 s; false on the deadline.
template <typename F>
bool WaitFor(F done) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The storage check's world for the bench's cameras: the engine and statvfs, as in the program.
class BenchStorageEnv final : public live::hk::StorageEnv {
public:
    explicit BenchStorageEnv(std::vector<int> ids) : m_ids(std::move(ids)) {}
    double FreeMb(const std::string& root) override { return live::hk::FreeSpaceMb(root); }
    std::time_t Now() override { return std::time(nullptr); }
    std::vector<int> RecordingCameras() override { return m_ids; }
    void SuspendRecording(int id) override {
        if (CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(id)) {
            cam->StopSaveAvi(kRecordAll);
            cam->ResetSaveAvi(1);
        }
    }
    void ResumeRecording(int id) override {
        if (CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(id)) {
            cam->ResetSaveAvi(0);
        }
    }
    void SetSaveDir(int id, const std::string& root) override {
        if (CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(id)) {
            cam->SetSaveDir(root);
        }
    }
    std::vector<std::string> OpenFiles() override {
        return CIpCameraManager::GetInstance()->GetOpenRecordPaths();
    }
    void Trace(const std::string&) override {}

private:
    std::vector<int> m_ids;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const int count = argc > 2 ? std::atoi(argv[2]) : 2;
    const int floorMb = argc > 3 ? std::atoi(argv[3]) : 0;
    ztx::fixtures::SmallDisk disk(ztx::fixtures::MakeTempDir("disk_full_bench") + "/disk", 48);
    if (!disk.Mounted()) {
        std::fprintf(stderr, "%s\n", disk.Error().c_str());
        return 1;
    }
    ztx::fixtures::RtspServer::Options options;
    options.busy = true;
    options.width = 320;
    options.height = 240;
    ztx::fixtures::RtspServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "the RTSP server did not start\n");
        return 1;
    }
    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    std::vector<CIpCamera*> cams;
    for (int i = 0; i < count; ++i) {
        CIpCamera* cam = manager->AddIpCamera(i + 1, "Cam" + std::to_string(i + 1), "127.0.0.1", false);
        cam->SetSaveDir(disk.Path());
        if (floorMb > 0) {
            cam->AddAutoSaveTime({{1, 1, 1, 1, 1, 1, 1}, 0, 0, 24, 0});
        }
        if (!WaitFor([&] { return cam->OpenMainStreamVideo(server.Url("/busy"), true) == 0; }) ||
            !WaitFor([&] {
                return floorMb > 0 ? !cam->GetAviRecordPath().empty() : cam->StartSaveAvi(kRecordManual) == 0;
            })) {
            std::fprintf(stderr, "camera %d does not record\n", i + 1);
            return 1;
        }
        cams.push_back(cam);
    }
    std::unique_ptr<live::hk::CHousekeeping> housekeeping;
    const std::atomic<bool> firstLoad{false};
    const std::atomic<int> checkOpenMain{0};
    if (floorMb > 0) {
        auto store = std::make_unique<live::CMemoryLiveStore>();
        store->SetParamText(kParamRecordDir, disk.Path());
        store->DbSetParamInt(kParamFree, floorMb);
        live::SetLiveStore(std::move(store));
        g_bLoggedIn = 1;
        std::vector<int> ids;
        for (CIpCamera* cam : cams) {
            ids.push_back(cam->GetCameraId());
        }
        housekeeping = std::make_unique<live::hk::CHousekeeping>(
            nullptr, &firstLoad, &checkOpenMain, std::make_unique<BenchStorageEnv>(ids), nullptr);
        housekeeping->Start();
        std::printf("floor %d MB, the housekeeping worker holds and resumes recording\n", floorMb);
    }
    std::printf("round camera  fill->file_end_s  room->growing_file_s\n");
    for (int round = 1; round <= rounds; ++round) {
        std::vector<std::string> open;
        for (CIpCamera* cam : cams) {
            WaitFor([&] { return SizeOf(cam->GetAviRecordPath()) > (1u << 20); });
            open.push_back(cam->GetAviRecordPath());
        }
        const std::string filler = disk.Path() + "/filler.bin";
        const Clock::time_point filled = Clock::now();
        ztx::fixtures::FillToTheLastByte(filler);
        std::vector<double> ended(cams.size(), -1);
        WaitFor([&] {
            bool all = true;
            for (size_t i = 0; i < cams.size(); ++i) {
                if (ended[i] < 0 && cams[i]->GetAviRecordPath() != open[i]) {
                    ended[i] = Since(filled);
                }
                all = all && ended[i] >= 0;
            }
            return all;
        });
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the disk stays full a while
        const Clock::time_point room = Clock::now();
        fs::remove(filler);
        std::vector<double> growing(cams.size(), -1);
        std::vector<uintmax_t> seen(cams.size(), 0);
        WaitFor([&] {
            bool all = true;
            for (size_t i = 0; i < cams.size(); ++i) {
                const std::string path = cams[i]->GetAviRecordPath();
                const uintmax_t size = path.empty() || path == open[i] ? 0 : SizeOf(path);
                if (growing[i] < 0 && seen[i] > 0 && size > seen[i]) {
                    growing[i] = Since(room);
                }
                seen[i] = size;
                all = all && growing[i] >= 0;
            }
            return all;
        });
        for (size_t i = 0; i < cams.size(); ++i) {
            std::printf("%5d %6zu  %15.2f  %20.2f\n", round, i + 1, ended[i], growing[i]);
        }
        // What the round recorded goes, so the next one starts with the same room.
        for (const fs::path& p : fs::recursive_directory_iterator(disk.Path())) {
            if (p.extension() == ".avi" && std::find(open.begin(), open.end(), p.string()) == open.end()) {
                bool writing = false;
                for (CIpCamera* cam : cams) {
                    writing = writing || cam->GetAviRecordPath() == p.string();
                }
                if (!writing) {
                    fs::remove(p);
                }
            }
        }
    }
    if (housekeeping) {
        housekeeping->Stop();
    }
    CIpCameraManager::DeleteInstance();
    return 0;
}
