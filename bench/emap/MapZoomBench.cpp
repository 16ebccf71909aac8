// Prints the time of one zoom step on an 8000 x 6000 map (the step itself and a full repaint of
// a 1280 x 800 canvas), over seven steps in and ten out, and the resident memory while zooming
// against the size of the decoded picture.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "emap/MapWnd.h"
#include "tests/support/TempProgramDir.h"
#include "tests/emap/MapPictures.h"

namespace {

// A field of /proc/self/status in kB.
long StatusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Matching on the field name plus its colon keeps a prefix such as "VmRSS" from matching a
    // longer field name that starts the same way.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key)) {
            // A line such as "VmRSS:   123456 kB" becomes "123456 kB" after the key and trimming,
            // and its first word gives 123456.
            return line.mid(key.size()).trimmed().split(' ').front().toLong();
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    // Without a platform or a display, the offscreen platform lets QApplication start with no
    // screen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    const std::string picture = emaptest::MakeLargeBmp();
    if (picture.empty()) {
        std::fprintf(stderr, "could not make the 8000 x 6000 picture (ffmpeg)\n");
        return 1;
    }
    QApplication app(argc, argv);
    TempProgramDir home;
    CMapWnd canvas;
    canvas.resize(1280, 800);
    canvas.show();
    // The canvas gets its size and first paint before the picture loads, so load time and memory
    // cover only the map.
    QApplication::processEvents();

    const long before = StatusKb("VmRSS");
    QElapsedTimer load;
    load.start();
    if (canvas.SetMapImage(QString::fromStdString(picture)) != 1) {
        std::fprintf(stderr, "the picture did not load\n");
        return 1;
    }
    const double loadMs = load.nsecsElapsed() / 1e6;
    canvas.repaint();
    const long loaded = StatusKb("VmRSS");
    const double decodedMb = canvas.Image().sizeInBytes() / 1048576.0;

    std::vector<double> steps;
    double worstMs = 0, worstZoom = 1;
    long peak = loaded;
    for (int round = 0; round < 3; ++round) {
        for (bool in : {true, false}) {
            // Each direction goes on until the canvas refuses a step, so every round crosses the
            // whole zoom range twice.
            for (;;) {
                QElapsedTimer t;
                t.start();
                const bool stepped = in ? canvas.ZoomIn() : canvas.ZoomOut();
                if (!stepped) {
                    break;
                }
                canvas.repaint();
                steps.push_back(t.nsecsElapsed() / 1e6);
                if (steps.back() > worstMs) {
                    worstMs = steps.back();
                    worstZoom = canvas.Zoom();
                }
                // Memory is read after each step's repaint, so any buffers the paint allocates
                // count toward the peak.
                peak = std::max(peak, StatusKb("VmRSS"));
            }
        }
    }
    std::sort(steps.begin(), steps.end());
    // With an even count this takes the upper middle: for 40 steps, index 20.
    const double median = steps[steps.size() / 2];
    const double worst = steps.back();
    // For 40 steps, 40 * 95 / 100 = 38, the 39th smallest time.
    const double p95 = steps[steps.size() * 95 / 100];
    std::printf("map 8000x6000: load %.0f ms, decoded picture %.1f MB\n", loadMs, decodedMb);
    std::printf(
        "zoom step + repaint 1280x800: median %.1f ms, 95th percentile %.1f ms, worst %.1f ms (at zoom "
        "%.3f) over %zu steps (target < 50 ms)\n",
        median, p95, worst, worstZoom, steps.size());
    std::printf("resident memory: before load %.1f MB, after load %.1f MB, peak while zooming %.1f MB\n",
                before / 1024.0, loaded / 1024.0, peak / 1024.0);
    // Both readings are in kB, so dividing by 1024 gives MB. A result of 2 means zooming raised
    // resident memory by twice the decoded picture.
    std::printf("memory taken by the map while zooming: %.2f x the decoded picture (target <= 2)\n",
                (peak - before) / 1024.0 / decodedMb);
    return 0;
}
