// Resident memory across reconnects: cameras on the loopback RTSP server (H.264 + AAC, decoded
// to YUV, with recording) are closed and opened again, or lose their server, cycle after cycle.
// With --outage the server is ended each cycle and every camera whose stream ended is opened
// again once it is back, as the Live page's connection pass does; --trim then gives glibc's free
// pages back after each pass (malloc_trim), as that pass does too. Prints per cycle the resident
// set, the heap in use and the heap glibc holds (mallinfo2, all arenas), in MB; built with ASan,
// the leak check runs at exit.
//   bench_reconnect [cycles=200] [cameras=4] [--outage] [--trim]
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Viewcore.h"
#include "fixtures/MediaClips.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"

namespace {

std::atomic<long> g_frames{0};

int OnFrame(void*, void*, unsigned char*, int, int) {
    ++g_frames;
    return 0;
}

double ResidentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    int cycles = 200, cameras = 4;
    bool outage = false;
    bool trim = false;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--outage") == 0) {
            outage = true;
        } else if (std::strcmp(argv[i], "--trim") == 0) {
            trim = true;
        } else if (positional++ == 0) {
            cycles = std::atoi(argv[i]);
        } else {
            cameras = std::atoi(argv[i]);
        }
    }
    ztx::fixtures::RtspServer::Options o;
    o.width = 640;
    o.height = 360;
    ztx::fixtures::RtspServer server(o);
    if (!server.Start()) {
        std::fprintf(stderr, "cannot start the RTSP server\n");
        return 1;
    }
    const std::string root = ztx::fixtures::MakeTempDir("reconnect_bench");
    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    std::vector<CIpCamera*> cams;
    for (int i = 0; i < cameras; ++i) {
        CIpCamera* cam = manager->AddIpCamera(i + 1, "Bench" + std::to_string(i), "127.0.0.1", false);
        cam->SetSaveDir(root);
        cam->SetVideoBufCallBack(&OnFrame, nullptr);
        cams.push_back(cam);
    }
    const std::string url = server.Url("/h264aac", true);
    auto openAll = [&] {
        for (CIpCamera* cam : cams) {
            cam->OpenMainStreamVideo(url, true);
            cam->SetVideoBufCallBack(&OnFrame, nullptr);
            cam->SetDecodeEnable(true, true);
        }
    };
    openAll();
    std::printf("cycle  frames  rss_mb  heap_in_use_mb  heap_arena_mb\n");
    auto report = [&](int cycle) {
        const struct mallinfo2 mi = mallinfo2();
        std::printf("%5d  %6ld  %6.1f  %14.1f  %13.1f\n", cycle, g_frames.load(), ResidentMb(),
                    (mi.uordblks + mi.hblkhd) / 1048576.0, (mi.arena + mi.hblkhd) / 1048576.0);
        std::fflush(stdout);
    };
    double first = 0;
    int serverRestarts = 0;
    for (int c = 0; c <= cycles; ++c) {
        // Some pictures and a short recording each cycle, as a live grid has.
        const long before = g_frames.load();
        ztx::fixtures::WaitFor([&] { return g_frames.load() >= before + 10L * cameras; }, 10000);
        cams[c % cams.size()]->StartSaveAvi(kRecordManual);
        report(c);
        if (c == 20) {
            first = ResidentMb();  // after the first cycles FFmpeg's and the allocator's caches are warm
        }
        if (c == cycles) {
            break;
        }
        if (outage) {
            server.Stop();
            for (CIpCamera* cam : cams) {
                ztx::fixtures::WaitFor([&] { return cam->IsMainVideoFinish(); }, 15000);
            }
            server.Start();
            // The connection passes: a stream that ended or did not open is opened again (over
            // the old one), up to 8 cameras at a time as the Live page does, until every camera
            // is back. On a loaded machine the test server can stop answering (it then reads no
            // request at all); after a pass in which no camera came back it is started afresh.
            for (int pass = 0;; ++pass) {
                std::vector<CIpCamera*> down;
                for (CIpCamera* cam : cams) {
                    if (!cam->IsMainVideoOpenSuc() || cam->IsMainVideoFinish()) {
                        down.push_back(cam);
                    }
                }
                if (down.empty()) {
                    break;
                }
                if (pass == 30) {
                    std::fprintf(stderr, "cycle %d: cameras did not come back\n", c);
                    return 1;
                }
                std::atomic<size_t> next{0};
                std::atomic<int> opened{0};
                std::vector<std::thread> openers;
                for (size_t k = 0; k < std::min<size_t>(8, down.size()); ++k) {
                    openers.emplace_back([&] {
                        for (size_t i = next++; i < down.size(); i = next++) {
                            if (down[i]->OpenMainStreamVideo(url, true) == 0) {
                                down[i]->SetDecodeEnable(true, true);
                                ++opened;
                            }
                        }
                    });
                }
                for (std::thread& t : openers) {
                    t.join();
                }
                if (opened == 0) {
                    server.Stop();
                    server.Start();
                    ++serverRestarts;
                }
            }
        } else {
            for (CIpCamera* cam : cams) {
                cam->CloseMainStreamVideo();
            }
            openAll();
        }
        if (trim) {
            malloc_trim(0);
        }
    }
    std::printf("growth after cycle 20: %.1f MB (test server restarted %d times)\n", ResidentMb() - first,
                serverRestarts);
    manager->DelAllCamera();
    CIpCameraManager::DeleteInstance();
    return 0;
}
