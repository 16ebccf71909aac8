// A source that comes back badly: one camera in a cell records all day from the loopback RTSP
// server through tests/fixtures/RtspProxy. Each cycle the source reboots (every connection
// drops) and then, for a span of wall-clock time, either trickles at 500 B/s from its first byte
// (8 s) or sends junk instead of its media (12 s); the moment that span ends is its return. Per
// cycle it prints the seconds from the return to the cell's first picture after it, and to the
// first picture written into a file other than the one before the reboot; cycle 0 is the start
// of the page with the source misbehaving from the outset. The program's own
// pace: 50 ms turns (a pass every 5 s), the 5 s open deadline.
// Usage: live_cutopen_bench trickle|junk [cycles]. Run under Xvfb or with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Viewcore.h"
#include "bench/live/BenchCameras.h"
#include "bench/live/BenchRecording.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/schedule/ScheduleModel.h"
#include "fixtures/RtspProxy.h"
#include "fixtures/RtspServer.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/LivePageSetup.h"
#include "live/VideoWnd.h"
#include "tests/support/TempProgramDir.h"

using ztx::fixtures::RtspProxy;

namespace {

struct Scenario {
    const char* name;
    RtspProxy::Behaviour behaviour;
};

}  // namespace

int main(int argc, char** argv) {
    const bool junk = argc > 1 && std::string(argv[1]) == "junk";
    const int cycles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    TempProgramDir home(true, "ztx-cutopen-bench");
    QApplication app(argc, argv);
    ztx::fixtures::RtspServer server(bench::BenchServerOptions());
    if (!bench::BeginLiveProgram(server)) {
        return 1;
    }
    server.Url("/h264");
    using From = RtspProxy::Behaviour::From;
    const Scenario s =
        junk ? Scenario{"junk, 12 s", {.mode = RtspProxy::Mode::kJunk, .forMs = 12000, .from = From::kProxy}}
             : Scenario{"trickle 500 B/s, 8 s",
                        {.mode = RtspProxy::Mode::kTrickle,
                         .forMs = 8000,
                         .bytesPerSecond = 500,
                         .from = From::kProxy}};
    RtspProxy proxy(server.Port(), {s.behaviour});
    bench::UseRecordFolder(home.Path());
    const int id = bench::AddBenchCameras(proxy.Url("/h264", false), 1).front();
    bench::RecordAllDay(id);
    std::printf(
        "%s: cycle (0: the first start), seconds from its return to a picture in the cell, on disk"
        " (-1: none within 60 s)\n",
        s.name);
    std::fflush(stdout);
    proxy.Reboot();  // its bad span starts with the page
    QElapsedTimer t;
    t.start();
    auto page = std::make_unique<CLiveDlg>();
    page->resize(240 + 1280, 760);
    page->show();
    page->InitPage();
    for (int c = 0; c <= cycles; ++c) {
        const std::string before = bench::Written(id);
        CLiveCellDlg* cell = page->CellFromCamera(id);
        if (c > 0) {
            proxy.Reboot();
            t.restart();
        }
        QTest::qWait(std::max<int>(0, s.behaviour.forMs - static_cast<int>(t.elapsed())));
        cell = page->CellFromCamera(id);
        const int painted = cell != nullptr ? cell->VideoWnd()->FramesPainted() : 0;
        const qint64 back = t.elapsed();
        double inCell = -1;
        double onDisk = -1;
        (void)QTest::qWaitFor(
            [&] {
                const double now = (t.elapsed() - back) / 1000.0;
                if (inCell < 0 && cell != nullptr && cell->VideoWnd()->FramesPainted() > painted) {
                    inCell = now;
                }
                const std::string w = bench::Written(id);
                if (onDisk < 0 && !w.empty() && w != before) {
                    onDisk = now;
                }
                return inCell >= 0 && onDisk >= 0;
            },
            60000);
        std::printf("%5d %8.2f %8.2f\n", c, inCell, onDisk);
        std::fflush(stdout);
        if (onDisk < 0) {
            break;  // the camera does not record: no further cycle tells more
        }
        QTest::qWait(3000);  // some recording in the up-period
    }
    page->ShutdownPage();
    page.reset();
    server.Stop();
    return 0;
}
