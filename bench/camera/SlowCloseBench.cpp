// Pacing of live views while one camera's recording files close slowly: cameras of the loopback
// RTSP server in smooth mode, paced by the 2 ms ticker as the program paces them; the first camera
// records in files of about 2 s, and every close of a recording file takes close_delay_ms (a
// slow or stalled disk, made by wrapping close(2) for the bench's recordings). Prints the gaps
// between pacing ticks, the longest wait of a camera lookup (the GUI's GetIpCamera) and the
// longest gap between frames of the cameras that do not record.
//   bench_slow_close [seconds=20] [cameras=16] [close_delay_ms=500]
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Viewcore.h"
#include "fixtures/MediaClips.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"
#include "os/OsTicker.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_closeDelayMs{0};
std::atomic<int> g_slowCloses{0};
std::string g_root;  // set before any recording starts

bool IsBenchRecording(int fd) {
    char link[64];
    char target[512];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 4) {
        return false;
    }
    target[n] = '\0';
    return std::strncmp(target, g_root.c_str(), g_root.size()) == 0 &&
           std::strcmp(target + n - 4, ".avi") == 0;
}

struct FrameTimes {
    std::mutex m;
    Clock::time_point last{};
    double maxGapMs = 0;
    long frames = 0;
    long gapsOver100 = 0;
    long gapsOver300 = 0;
};
std::vector<FrameTimes>* g_frames = nullptr;
std::atomic<bool> g_measure{false};

int OnFrame(void*, void* user, unsigned char*, int, int) {
    auto& t = (*g_frames)[reinterpret_cast<std::uintptr_t>(user)];
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(t.m);
    if (g_measure.load() && t.last != Clock::time_point{}) {
        const double gap = std::chrono::duration<double, std::milli>(now - t.last).count();
        t.maxGapMs = std::max(t.maxGapMs, gap);
        t.gapsOver100 += gap > 100 ? 1 : 0;
        t.gapsOver300 += gap > 300 ? 1 : 0;
        ++t.frames;
    }
    t.last = now;
    return 0;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

// A disk that takes its time to finish a file: every close of a bench recording waits.
extern "C" int close(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
    const int delay = g_closeDelayMs.load();
    if (delay > 0 && IsBenchRecording(fd)) {
        ++g_slowCloses;
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    return real(fd);
}

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const int cameras = argc > 2 ? std::max(2, std::atoi(argv[2])) : 16;
    const int delayMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 500;

    ztx::fixtures::RtspServer::Options o;
    o.width = 320;
    o.height = 180;
    ztx::fixtures::RtspServer server(o);
    if (!server.Start()) {
        std::fprintf(stderr, "cannot start the RTSP server\n");
        return 1;
    }
    g_root = ztx::fixtures::MakeTempDir("slow_close_bench");
    std::vector<FrameTimes> frames(cameras);
    g_frames = &frames;
    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    std::vector<CIpCamera*> cams;
    for (int i = 0; i < cameras; ++i) {
        CIpCamera* cam = manager->AddIpCamera(i + 1, "Bench" + std::to_string(i), "127.0.0.1", false);
        cam->SetSaveDir(g_root);
        cams.push_back(cam);
    }
    manager->SetSmoothStream(1);
    for (int i = 0; i < cameras; ++i) {
        cams[i]->OpenMainStreamVideo(server.Url("/h264", true), true);
        cams[i]->SetVideoBufCallBack(&OnFrame, reinterpret_cast<void*>(static_cast<std::uintptr_t>(i)));
        cams[i]->SetDecodeEnable(true, true);
    }

    // The program's pacing clock: every 2 ms, SendVideoCond of every camera.
    std::vector<double> tickGaps;
    tickGaps.reserve(static_cast<size_t>(seconds) * 600);
    Clock::time_point lastTick{};
    COsTicker ticker;
    ticker.Start(2000, [&] {
        const Clock::time_point now = Clock::now();
        if (g_measure.load() && lastTick != Clock::time_point{}) {
            tickGaps.push_back(std::chrono::duration<double, std::milli>(now - lastTick).count());
        }
        lastTick = now;
        manager->SendVideoCond();
        return true;
    });
    ztx::fixtures::WaitFor(
        [&] {
            for (FrameTimes& t : frames) {
                std::lock_guard<std::mutex> lock(t.m);
                if (t.last == Clock::time_point{}) {
                    return false;
                }
            }
            return true;
        },
        30000);

    cams[0]->m_nMaxFileSec = 1;  // the manager asks for a new file every 2 s
    g_closeDelayMs = delayMs;
    cams[0]->StartSaveAvi(kRecordManual);
    g_measure = true;

    // The GUI's lookups, every 5 ms.
    std::atomic<bool> lookups{true};
    double maxLookupMs = 0;
    std::thread gui([&] {
        while (lookups.load()) {
            const Clock::time_point t0 = Clock::now();
            manager->GetIpCamera(cameras);
            maxLookupMs =
                std::max(maxLookupMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    g_measure = false;
    lookups = false;
    gui.join();
    cams[0]->StopSaveAvi(kRecordManual);
    ticker.Stop();

    long over10 = 0;
    double stalledMs = 0;
    for (double g : tickGaps) {
        over10 += g > 10 ? 1 : 0;
        stalledMs += g > 10 ? g - 2 : 0;
    }
    double otherMaxGap = 0;
    long otherFrames = 0, otherOver100 = 0, otherOver300 = 0;
    for (int i = 1; i < cameras; ++i) {
        std::lock_guard<std::mutex> lock(frames[i].m);
        otherMaxGap = std::max(otherMaxGap, frames[i].maxGapMs);
        otherFrames += frames[i].frames;
        otherOver100 += frames[i].gapsOver100;
        otherOver300 += frames[i].gapsOver300;
    }
    std::printf("cameras %d, %d s, close delay %d ms, slow closes %d\n", cameras, seconds, delayMs,
                g_slowCloses.load());
    std::printf(
        "pacing ticks: %zu of %d  gap p50 %.2f ms  p99.9 %.2f ms  max %.1f ms  gaps > 10 ms: %ld (%.0f ms in "
        "all)\n",
        tickGaps.size(), seconds * 500, Percentile(tickGaps, 0.5), Percentile(tickGaps, 0.999),
        tickGaps.empty() ? 0.0 : *std::max_element(tickGaps.begin(), tickGaps.end()), over10, stalledMs);
    std::printf("GetIpCamera: longest wait %.1f ms\n", maxLookupMs);
    std::printf("other cameras: %.1f fps each  frame gaps > 100 ms: %ld, > 300 ms: %ld, longest %.1f ms\n",
                static_cast<double>(otherFrames) / (cameras - 1) / seconds, otherOver100, otherOver300,
                otherMaxGap);
    g_closeDelayMs = 0;
    manager->DelAllCamera();
    CIpCameraManager::DeleteInstance();
    return 0;
}
