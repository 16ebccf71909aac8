// Recording after an outage beside a held source: N cameras of the settings database (3 by
// default) record by schedule from the loopback RTSP server, and one more records from a source
// that takes every open and never answers (its opens end at the engine's deadline). Each cycle
// ends the server, waits until every stream has ended, starts it again and prints, per camera,
// the seconds from the moment the server listens again until the camera's new file has its first
// picture, and at the end the connection passes' period. The program's own pace: 50 ms turns
// (a pass every 5 s), the 5 s open deadline.
// Usage: live_return_bench [cycles] [cameras]. Run under Xvfb or with QT_QPA_PLATFORM=offscreen.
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
#include "fixtures/RtspServer.h"
#include "fixtures/SilentServer.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/LivePageSetup.h"
#include "tests/support/TempProgramDir.h"

namespace {

bool Down(int id) {
    CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(id);
    return cam == nullptr || !cam->IsMainVideoOpenSuc() || cam->IsMainVideoFinish();
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int cameras = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 15) : 3;
    TempProgramDir home(true, "ztx-return-bench");
    QApplication app(argc, argv);
    ztx::fixtures::RtspServer server(bench::BenchServerOptions());
    if (!bench::BeginLiveProgram(server)) {
        return 1;
    }
    ztx::fixtures::SilentServer held;
    bench::UseRecordFolder(home.Path());
    std::vector<int> ids = bench::AddBenchCameras(server.Url("/h264"), cameras);
    int heldId = -1;
    ztx::test::InsertTestCamera(
        {.name = "Held", .viewindex = cameras + 1, .url = held.Url(), .webPorts = true}, &heldId);
    for (int id : ids) {
        bench::RecordAllDay(id);
    }
    bench::RecordAllDay(heldId);

    auto page = std::make_unique<CLiveDlg>();
    page->resize(240 + 1280, 760);
    page->show();
    page->InitPage();
    auto allWritten = [&](const std::vector<std::string>& not_) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::string w = bench::Written(ids[i]);
            if (w.empty() || w == not_[i]) {
                return false;
            }
        }
        return true;
    };
    std::vector<std::string> before(ids.size());
    if (!QTest::qWaitFor([&] { return allWritten(before); }, 60000)) {
        std::fprintf(stderr, "not every camera records\n");
        return 1;
    }
    std::printf("cycle  seconds from listening to the first picture written, per camera\n");
    std::vector<double> all;
    QElapsedTimer run;
    run.start();
    const int firstPass = page->PassCount();
    for (int c = 1; c <= cycles; ++c) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            before[i] = bench::Written(ids[i]);
        }
        server.Stop();
        if (!QTest::qWaitFor(
                [&] { return std::all_of(ids.begin(), ids.end(), [](int id) { return Down(id); }); },
                60000)) {
            std::fprintf(stderr, "cycle %d: the streams did not end\n", c);
            return 1;
        }
        if (!server.Start()) {
            std::fprintf(stderr, "cycle %d: server did not restart\n", c);
            return 1;
        }
        QElapsedTimer t;
        t.start();
        std::vector<double> secs(ids.size(), -1);
        (void)QTest::qWaitFor(
            [&] {
                for (std::size_t i = 0; i < ids.size(); ++i) {
                    const std::string w = bench::Written(ids[i]);
                    if (secs[i] < 0 && !w.empty() && w != before[i]) {
                        secs[i] = t.elapsed() / 1000.0;
                    }
                }
                return std::none_of(secs.begin(), secs.end(), [](double s) { return s < 0; });
            },
            30000);
        std::printf("%5d ", c);
        for (double s : secs) {
            std::printf(" %6.2f", s);
            all.push_back(s < 0 ? 99 : s);
        }
        std::printf("\n");
        std::fflush(stdout);
        QTest::qWait(3000);  // some recording in the up-period
    }
    std::sort(all.begin(), all.end());
    const int passes = page->PassCount() - firstPass;
    std::printf("median %.2f s, max %.2f s over %zu returns; a pass every %.2f s\n", all[all.size() / 2],
                all.back(), all.size(), passes > 0 ? run.elapsed() / 1000.0 / passes : -1.0);
    page->ShutdownPage();
    page.reset();
    server.Stop();
    return 0;
}
