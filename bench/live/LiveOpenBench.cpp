// Opening at scale on the Live page: N cameras of the settings database (64 by default) placed on
// the grid, all served by the loopback RTSP server; prints the time from the page's start until
// every stream is open (status online) and until every view has shown a frame. in-flight is how
// many cameras the connection thread opens at once (64 by default, the program's own; 1: one
// after another).
// Usage: live_open_bench [cameras] [in-flight] [width height]. Run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Viewcore.h"
#include "bench/live/BenchCameras.h"
#include "core/db/Db.h"
#include "fixtures/RtspServer.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "live/worker/LiveWorker.h"
#include "tests/support/TempProgramDir.h"

int main(int argc, char** argv) {
    const int cameras = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 64) : 64;
    const int inFlight = argc > 2 ? std::max(1, std::atoi(argv[2])) : 64;
    const int width = argc > 4 ? std::atoi(argv[3]) : 640;
    const int height = argc > 4 ? std::atoi(argv[4]) : 360;
    TempProgramDir home(true, "ztx-open-bench");
    QApplication app(argc, argv);
    g_bLoggedIn = 1;
    g_bD3DOutput = 0;
    CIpCameraManager::GetInstance();

    ztx::fixtures::RtspServer::Options options;
    options.width = width;
    options.height = height;
    ztx::fixtures::RtspServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "RTSP server did not start\n");
        return 1;
    }
    const std::vector<int> ids = bench::AddBenchCameras(server.Url("/h264"), cameras);
    DbSetParamInt(kParamViewNum, cameras <= 16 ? 16 : (cameras <= 36 ? 36 : 64));

    auto page = std::make_unique<CLiveDlg>();
    page->resize(240 + 1600, 900);
    page->show();
    page->Worker().SetOpensInFlight(inFlight);
    std::set<int> online;
    QElapsedTimer clock;
    double allOpenS = -1;
    QObject::connect(page.get(), &CLiveDlg::CameraStatusChanged, [&](int id, int status) {
        if (status == 1 && online.insert(id).second && static_cast<int>(online.size()) == cameras) {
            allOpenS = clock.elapsed() / 1000.0;
        }
    });
    clock.start();
    page->InitPage();
    auto allShowing = [&] {
        for (int id : ids) {
            CLiveCellDlg* cell = page->CellFromCamera(id);
            if (cell == nullptr || cell->VideoWnd()->FramesShown() <= 0) {
                return false;
            }
        }
        return true;
    };
    const bool shown = QTest::qWaitFor(allShowing, 300000);
    const double allShownS = clock.elapsed() / 1000.0;
    (void)QTest::qWaitFor([&] { return allOpenS >= 0; }, 5000);
    std::printf("cameras %d  in flight %d  %dx%d  all open %.2f s  all showing a frame %s%.2f s\n", cameras,
                inFlight, width, height, allOpenS, shown ? "" : "(not all) ", allShownS);
    std::fflush(stdout);
    page->ShutdownPage();
    page.reset();
    server.Stop();
    return shown ? 0 : 1;
}
