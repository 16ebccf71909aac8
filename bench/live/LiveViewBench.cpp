// Prints, for N views of one 25 fps H.264 stream from the loopback RTSP server: the frames per
// second each view put on screen (painter path), the process CPU per displayed frame, and that
// divided by the CPU per frame of plain libavformat and libavcodec decoding of the same streams
// (one thread per stream, the decoder as the engine sets it), measured in one run, with the
// target it is held to. Beside it the same against the engine decoding the streams without
// display (pictures taken as they are, nothing converted), which shows what the engine's own
// receiving and queueing cost, and the GUI thread's share. The views sit where the Live page in
// full screen puts its cells' video windows on a 1920 x 1080 screen (the square grid, each cell
// with its frame and title bar). The source moves by default (the loopback server's /motion:
// noise over the picture's top-left quarter; /busy: noise over all of it at 4 Mbit/s): decoding
// costs what it costs on a camera, and the bench looks twice at every view to see that the
// picture on screen changes, which a static picture cannot show. All phases wait in Qt's own
// event loop, as the program does. The loopback source's pace drifts over a window of a few
// seconds (bursts of 23-27 frames a second), so a view's frame rate is held to the frames that
// reached it: at least 24 shown of every 25. The load average is printed at the start and the end:
// the machine may be shared. The engine phases run beside the program's two 2 ms clocks (the
// record player's and the live pacing clock): "demand" as the program runs them (asleep unless a
// file plays or a smooth view is shown), "always" ticking as they once did, or "none"; the ticks
// each made per second while the views were shown are printed.
// Usage: live_view_bench [seconds] [views] [width height] [static|motion|busy] [demand|always|none]
//        (10 s, 64 views of 640x360, motion, demand)
#include <sys/resource.h>
#include <time.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Viewcore.h"
#include "fixtures/RtspServer.h"
#include "fixtures/ScreenImage.h"
#include "live/LayoutCatalog.h"
#include "live/LiveCellDlg.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "os/OsTicker.h"

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::atomic<long> g_DecodedFrames{0};
int CountPicture(void*, void*, CVideoFrame*) {
    ++g_DecodedFrames;
    return 0;
}

double GuiThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Decoding alone: libavformat's RTSP client over TCP and libavcodec with its default settings
// (one thread), every picture received and dropped. The clock covers the steady state only.
std::atomic<bool> g_PlainStop{false};
std::atomic<long> g_PlainFrames{0};
void PlainDecode(std::string url) {
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "rtsp_transport", "tcp", 0);
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, url.c_str(), nullptr, &opts) < 0) {
        av_dict_free(&opts);
        std::fprintf(stderr, "plain open failed\n");
        return;
    }
    av_dict_free(&opts);
    const int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = vi >= 0 ? avcodec_find_decoder(fmt->streams[vi]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (dec != nullptr && avcodec_parameters_to_context(dec, fmt->streams[vi]->codecpar) >= 0 &&
        avcodec_open2(dec, codec, nullptr) >= 0) {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* f = av_frame_alloc();
        while (!g_PlainStop.load() && av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == vi && avcodec_send_packet(dec, pkt) >= 0) {
                while (avcodec_receive_frame(dec, f) >= 0) {
                    ++g_PlainFrames;
                }
            }
            av_packet_unref(pkt);
        }
        av_frame_free(&f);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
}

void Phase(const char* what) {
    std::fprintf(stderr, "live_view_bench phase: %s\n", what);
    std::fflush(stderr);
}

// The 1-minute load average.
double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = -1;
    in >> one;
    return one;
}

// The target of the CPU per shown frame against plain decoding: a single (full-screen) view at
// most twice the decoding, a grid of up to 16 views 1.6 times, larger grids 1.3 times.
double PlainTarget(int views) {
    return views == 1 ? 2.0 : (views <= 16 ? 1.6 : 1.3);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    const int kViews = argc > 2 ? std::max(1, std::min(live::kMaxCells, std::atoi(argv[2]))) : 64;
    const int srcW = argc > 4 ? std::atoi(argv[3]) : 640;
    const int srcH = argc > 4 ? std::atoi(argv[4]) : 360;
    const std::string source = argc > 5 ? argv[5] : "motion";
    const char* mount = source == "static" ? "/h264" : (source == "busy" ? "/busy" : "/motion");
    const std::string clocks = argc > 6 ? argv[6] : "demand";
    constexpr int kScreenW = 1920, kScreenH = 1080;
    QApplication app(argc, argv);
    g_bD3DOutput = 0;
    g_bLoggedIn = 1;
    const double loadStart = LoadAverage();

    ztx::fixtures::RtspServer::Options options;
    options.width = srcW;
    options.height = srcH;
    options.fps = 25;
    options.busy = source == "busy";
    ztx::fixtures::RtspServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "RTSP server did not start\n");
        return 1;
    }
    const std::string url = server.Url(mount, true);

    std::vector<std::thread> plain;
    for (int i = 0; i < kViews; ++i) {
        plain.emplace_back(PlainDecode, server.Url(mount));
    }
    Spin(3000);
    Phase("plain decoding");
    g_PlainFrames = 0;
    double cpu0 = CpuSeconds();
    QElapsedTimer plainWindow;
    plainWindow.start();
    Spin(seconds * 1000);
    const double plainCpu = CpuSeconds() - cpu0;
    const long plainFrames = g_PlainFrames.load();
    const double plainElapsed = plainWindow.elapsed() / 1000.0;
    g_PlainStop = true;
    for (std::thread& t : plain) {
        t.join();
    }
    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    // The program's clocks, from here on (plain decoding is measured without them).
    CRecordPlayer player;
    COsTicker alwaysPacing, alwaysPlayer;
    if (clocks == "demand") {
        manager->StartPacing();
    } else if (clocks == "always") {
        alwaysPacing.Start(2000, [manager] {
            manager->SendVideoCond();
            return true;
        });
        alwaysPlayer.Start(2000, [&player] {
            player.PlayTimerProc();
            return true;
        });
    }
    auto clockTicks = [&] {
        return clocks == "always" ? std::make_pair(alwaysPacing.TickCount(), alwaysPlayer.TickCount())
                                  : std::make_pair(manager->PacingTickCount(), player.GetPacingTicks());
    };
    std::vector<CIpCamera*> cams;
    for (int i = 0; i < kViews; ++i) {
        CIpCamera* cam = manager->AddIpCamera(i + 1, "View" + std::to_string(i + 1), "127.0.0.1", false);
        if (cam == nullptr || cam->OpenMainStreamVideo(url, false) != 0) {
            std::fprintf(stderr, "open %d failed\n", i + 1);
            return 1;
        }
        cams.push_back(cam);
    }

    // Decoding alone: every camera decodes into a callback that only counts.
    for (CIpCamera* cam : cams) {
        cam->SetVideoFrameCallBack(&CountPicture, nullptr);
        cam->SetDecodeEnable(true, true);
    }
    Spin(2000);
    Phase("decode only");
    g_DecodedFrames = 0;
    cpu0 = CpuSeconds();
    Spin(seconds * 1000);
    const double decodeCpu = CpuSeconds() - cpu0;
    const double decodeFps = g_DecodedFrames.load() / static_cast<double>(seconds) / kViews;

    // The same streams shown where the full-screen Live page puts its cells' video windows: the
    // square grid of the layout over the whole screen, each cell with its frame and title bar.
    QWidget screen(nullptr, Qt::FramelessWindowHint);
    screen.setGeometry(0, 0, kScreenW, kScreenH);
    std::vector<CVideoWnd*> views;
    for (int i = 0; i < kViews; ++i) {
        QRect cell;
        if (!live::CellRect(kViews, 0, i, kScreenW, kScreenH, &cell)) {
            std::fprintf(stderr, "no layout of %d cells\n", kViews);
            return 1;
        }
        auto* v = new CVideoWnd(&screen);
        v->setGeometry(CLiveCellDlg::VideoRect(cell.size(), true).translated(cell.topLeft()));
        views.push_back(v);
    }
    screen.show();
    Spin(500);
    for (int i = 0; i < kViews; ++i) {
        views[i]->StartLive("bench", cams[i], false);
        views[i]->SelectStream(0, false);
    }
    Spin(2000);
    for (CVideoWnd* v : views) {
        v->ResetFramesShown();
    }
    Phase("display");
    cpu0 = CpuSeconds();
    const auto ticks0 = clockTicks();
    const double gui0 = GuiThreadSeconds();
    QElapsedTimer window;
    window.start();
    Spin(seconds * 1000);
    Phase("done");
    const double displayCpu = CpuSeconds() - cpu0;
    const double guiCpu = GuiThreadSeconds() - gui0;
    const double elapsed = window.elapsed() / 1000.0;
    const auto ticks1 = clockTicks();

    // Two looks at what every view put on screen, a quarter of a second apart.
    std::vector<QImage> first;
    for (CVideoWnd* v : views) {
        first.push_back(ztx::test::OnScreen(v));
    }
    Spin(250);
    int moved = 0, looked = 0;
    for (size_t i = 0; i < views.size(); ++i) {
        const QImage second = ztx::test::OnScreen(views[i]);
        if (!first[i].isNull() && !second.isNull()) {
            ++looked;
            moved += first[i] != second ? 1 : 0;
        }
    }
    const double loadEnd = LoadAverage();

    std::vector<double> fps;
    double worstShare = 1.0, arrivedMin = 1e9;
    for (CVideoWnd* v : views) {
        const int painted = v->FramesPainted(), arrived = v->FramesShown();
        fps.push_back(painted / elapsed);
        arrivedMin = std::min(arrivedMin, arrived / elapsed);
        if (arrived > 0) {
            worstShare = std::min(worstShare, static_cast<double>(painted) / arrived);
        }
    }
    std::sort(fps.begin(), fps.end());
    double sum = 0;
    for (double f : fps) {
        sum += f;
    }
    const live::PicturePlacement placed = views.front()->ShownPlacement();
    std::printf(
        "views: %d of %dx%d 25 fps H.264 from %s, full-screen grid %dx%d, video window %dx%d "
        "(picture shown %dx%d%s), %d s per phase\n",
        kViews, srcW, srcH, mount, kScreenW, kScreenH, views.front()->width(), views.front()->height(),
        placed.display.width(), placed.display.height(), placed.oneToOne ? ", 1:1" : ", scaled", seconds);
    std::printf("load average (1 min): %.2f at the start, %.2f at the end\n", loadStart, loadEnd);
    std::printf("2 ms clocks (%s): live pacing %.0f ticks/s, record player %.0f ticks/s while shown\n",
                clocks.c_str(), (ticks1.first - ticks0.first) / elapsed,
                (ticks1.second - ticks0.second) / elapsed);
    const double perPlain = plainFrames > 0 ? plainCpu / plainFrames : 0.0;
    std::printf("plain decoding: %.1f fps per stream, CPU %.2f s (%.0f%% of one core), %.3f ms per frame\n",
                plainFrames / plainElapsed / kViews, plainCpu, 100.0 * plainCpu / seconds, 1000.0 * perPlain);
    const double decodedPerView = decodeFps * seconds;
    const double perDecoded = decodeCpu / (decodedPerView * kViews);
    std::printf(
        "engine decode only: %.1f fps per stream, CPU %.2f s (%.0f%% of one core), %.3f ms per frame\n",
        decodeFps, decodeCpu, 100.0 * decodeCpu / seconds, 1000.0 * perDecoded);
    std::printf("displayed fps per view: min %.1f, median %.1f, mean %.1f, max %.1f (fewest arrived %.1f)\n",
                fps.front(), fps[fps.size() / 2], sum / fps.size(), fps.back(), arrivedMin);
    std::printf("with display: CPU %.2f s (%.0f%% of one core)\n", displayCpu, 100.0 * displayCpu / seconds);
    const double shown = sum * elapsed;
    const double perShown = shown > 0 ? displayCpu / shown : 0.0;
    std::printf(
        "CPU per frame: plain decoding %.3f ms, engine decoding %.3f ms, displayed %.3f ms; GUI thread "
        "%.3f ms\n",
        1000.0 * perPlain, 1000.0 * perDecoded, 1000.0 * perShown, shown > 0 ? 1000.0 * guiCpu / shown : 0.0);
    // Per frame, so the source's pace in either window does not count.
    const double target = PlainTarget(kViews);
    const double ratioPlain = perPlain > 0 ? perShown / perPlain : 0.0;
    const double ratioEngine = perDecoded > 0 ? perShown / perDecoded : 0.0;
    const bool keptUp = worstShare >= 24.0 / 25.0;
    std::printf(
        "CPU ratio display/plain decoding per frame: %.2f (target <= %.2f: %s); display/engine decoding "
        "%.2f\n",
        ratioPlain, target, ratioPlain <= target ? "met" : "missed", ratioEngine);
    std::printf(
        "slowest view %.1f fps, worst view showed %.1f%% of the frames that arrived (target >= 96%%, 24 "
        "of 25: %s)\n",
        fps.front(), 100.0 * worstShare, keptUp ? "met" : "missed");
    std::printf("pictures that changed on screen between two looks 250 ms apart: %d of %d views%s\n", moved,
                looked, source == "static" ? " (a static source cannot show a stale view)" : "");

    for (CVideoWnd* v : views) {
        v->StopLive();
    }
    screen.hide();
    alwaysPacing.Stop();
    alwaysPlayer.Stop();
    CIpCameraManager::DeleteInstance();
    return 0;
}
