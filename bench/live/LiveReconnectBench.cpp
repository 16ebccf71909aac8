// Memory across outages of the Live page: 16 cameras of the settings database placed on cells,
// the loopback RTSP server ended and started again for each cycle; prints per cycle the resident
// set (VmRSS), the heap the program holds (in use) and the heap glibc keeps (arena), in MB.
// Usage: live_reconnect_bench [cycles] [cameras]. Run under Xvfb or with QT_QPA_PLATFORM=offscreen.
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Viewcore.h"
#include "bench/live/BenchCameras.h"
#include "core/db/Db.h"
#include "fixtures/RtspServer.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/RetryCounters.h"
#include "live/VideoWnd.h"
#include "tests/support/TempProgramDir.h"

namespace {

// Reads the resident set from the VmRSS line of /proc/self/status, which is given in kB, and
// returns it in MB; for example, "VmRSS:   204800 kB" gives 200.0, since stod skips the leading
// blanks and stops at " kB".
double RssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    // Returns 0 when no VmRSS line is found.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    // Capped at 16, the number of views set at kParamViewNum below, so every camera can get a
    // cell.
    const int cameras = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 16) : 16;
    TempProgramDir home(true, "ztx-reconnect-bench");
    QApplication app(argc, argv);
    g_bLoggedIn = 1;
    g_bD3DOutput = 0;
    CIpCameraManager::GetInstance();

    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "RTSP server did not start\n");
        return 1;
    }
    const std::vector<int> ids = bench::AddBenchCameras(server.Url("/h264"), cameras);
    // Every pass counts as 5 s, so a dropped camera is due again on the next pass.
    std::atomic<CLiveDlg*> clockPage{nullptr};
    // The retry clock reads the page's pass count times 5000 ms, so pass 7 reads 35000. Until the
    // page is stored it reads 0.
    live::SetRetryClock([&clockPage] {
        CLiveDlg* p = clockPage.load();
        return p != nullptr ? std::int64_t(p->PassCount()) * 5000 : std::int64_t(0);
    });
    DbSetParamInt(kParamViewNum, 16);
    auto page = std::make_unique<CLiveDlg>();
    page->resize(240 + 1280, 760);
    page->show();
    page->SetTurnMs(2);
    page->InitPage();
    // Stored only after InitPage; until then the retry clock reads 0.
    clockPage = page.get();

    std::vector<CVideoWnd*> wnds;
    // Waits up to 30 s for every camera to have a cell. The video windows are then looked up once
    // and the same pointers are used in every cycle.
    const bool placed = QTest::qWaitFor(
        [&] {
            for (int id : ids) {
                if (page->CellFromCamera(id) == nullptr) {
                    return false;
                }
            }
            return true;
        },
        30000);
    if (!placed) {
        std::fprintf(stderr, "cameras not placed\n");
        return 1;
    }
    for (int id : ids) {
        wnds.push_back(page->CellFromCamera(id)->VideoWnd());
    }
    // True only when every window has shown more than the given number of frames: more than 5
    // before the baseline, more than 2 after each restart.
    auto allShowing = [&](int frames) {
        for (CVideoWnd* w : wnds) {
            if (w->FramesShown() <= frames) {
                return false;
            }
        }
        return true;
    };
    if (!QTest::qWaitFor([&] { return allShowing(5); }, 60000)) {
        std::fprintf(stderr, "not all cameras show frames\n");
        return 1;
    }
    QTest::qWait(1000);
    std::printf("cycle  rss_mb  heap_in_use_mb  heap_arena_mb  seconds  (to ReConnecting)\n");
    auto report = [&](int cycle, double secs, double down) {
        // uordblks counts the arena bytes in use and arena the bytes glibc holds. hblkhd, the
        // mmapped blocks, is added to both because arena does not include it.
        const struct mallinfo2 mi = mallinfo2();
        std::printf("%5d  %6.1f  %14.1f  %13.1f  %7.2f  %6.2f\n", cycle, RssMb(),
                    (mi.uordblks + mi.hblkhd) / 1048576.0, (mi.arena + mi.hblkhd) / 1048576.0, secs, down);
        std::fflush(stdout);
    };
    report(0, 0, 0);
    // The baseline for the final growth line, taken after the cycle 0 report.
    const double start = RssMb();
    for (int c = 1; c <= cycles; ++c) {
        QElapsedTimer t;
        t.start();
        server.Stop();
        // The outage counts as noticed only when every window shows "ReConnecting..."; down is the
        // time from stopping the server until then.
        if (!QTest::qWaitFor(
                [&] {
                    for (CVideoWnd* w : wnds) {
                        if (w->StatusText() != "ReConnecting...") {
                            return false;
                        }
                    }
                    return true;
                },
                60000)) {
            std::fprintf(stderr, "cycle %d: not all cameras noticed the outage\n", c);
            return 1;
        }
        const double down = t.elapsed() / 1000.0;
        if (!server.Start()) {
            std::fprintf(stderr, "cycle %d: server did not restart\n", c);
            return 1;
        }
        // Zeroing the counters means the wait below needs frames that arrived after the restart,
        // not ones counted before the outage.
        for (CVideoWnd* w : wnds) {
            w->ResetFramesShown();
        }
        if (!QTest::qWaitFor([&] { return allShowing(2); }, 60000)) {
            std::fprintf(stderr, "cycle %d: not all cameras came back\n", c);
            return 1;
        }
        // secs runs from the server's stop until every view shows frames again, so it includes
        // down.
        report(c, t.elapsed() / 1000.0, down);
    }
    std::printf("rss growth over %d cycles: %.1f MB\n", cycles, RssMb() - start);
    // The retry clock is pointed away from the page before the page is destroyed, and then
    // emptied.
    clockPage = nullptr;
    page.reset();
    live::SetRetryClock({});
    CIpCameraManager::DeleteInstance();
    return 0;
}
