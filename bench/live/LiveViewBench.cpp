// Prints, for N views of one 25 fps H.264 stream from the loopback RTSP server: the frames per
// second each view put on screen (painter path), the process CPU per displayed frame, and that
// divided by the CPU per frame of the engine decoding the same streams without display (decoded
// pictures taken as they are, nothing converted), measured in one run, with the target it is held
// to. Beside it, the same against plain libavformat and libavcodec decoding (one thread per
// stream, the decoder set as the engine sets it), which shows what the engine's own receiving and
// queueing cost, and the GUI thread's share. All phases wait in Qt's own event loop, as the
// program does. The loopback source's pace drifts over a window of a few seconds (bursts of 23-27
// frames a second), so a view's frame rate is held to the frames that reached it: at least 24
// shown of every 25.
// Usage: live_view_bench [seconds] [views] [width height]   (10 s, 64 views of 640x360)
#include <sys/resource.h>
#include <time.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "Viewcore.h"
#include "fixtures/RtspServer.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"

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

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    const int kViews = argc > 2 ? std::max(1, std::atoi(argv[2])) : 64;
    const int srcW = argc > 4 ? std::atoi(argv[3]) : 640;
    const int srcH = argc > 4 ? std::atoi(argv[4]) : 360;
    int cols = 1;
    while (cols * cols < kViews) {
        ++cols;
    }
    QApplication app(argc, argv);
    g_bD3DOutput = 0;
    g_bLoggedIn = 1;

    ztx::fixtures::RtspServer::Options options;
    options.width = srcW;
    options.height = srcH;
    options.fps = 25;
    ztx::fixtures::RtspServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "RTSP server did not start\n");
        return 1;
    }
    const std::string url = server.Url("/h264", true);

    std::vector<std::thread> plain;
    for (int i = 0; i < kViews; ++i) {
        plain.emplace_back(PlainDecode, server.Url("/h264"));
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

    // The same streams shown in a square grid of views.
    QWidget grid;
    auto* layout = new QGridLayout(&grid);
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<CVideoWnd*> views;
    for (int i = 0; i < kViews; ++i) {
        auto* v = new CVideoWnd(&grid);
        layout->addWidget(v, i / cols, i % cols);
        views.push_back(v);
    }
    grid.resize(1920, 1080);
    grid.show();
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
    const double gui0 = GuiThreadSeconds();
    QElapsedTimer window;
    window.start();
    Spin(seconds * 1000);
    Phase("done");
    const double displayCpu = CpuSeconds() - cpu0;
    const double guiCpu = GuiThreadSeconds() - gui0;
    const double elapsed = window.elapsed() / 1000.0;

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
    const double decodedPerView = decodeFps * seconds;
    std::printf("views: %d of %dx%d 25 fps H.264, window %dx%d, %d s per phase\n", kViews, srcW, srcH,
                grid.width(), grid.height(), seconds);
    const double perPlain = plainFrames > 0 ? plainCpu / plainFrames : 0.0;
    std::printf("plain decoding: %.1f fps per stream, CPU %.2f s (%.0f%% of one core), %.3f ms per frame\n",
                plainFrames / plainElapsed / kViews, plainCpu, 100.0 * plainCpu / seconds, 1000.0 * perPlain);
    std::printf("engine decode only: %.1f fps per stream, CPU %.2f s (%.0f%% of one core)\n", decodeFps,
                decodeCpu, 100.0 * decodeCpu / seconds);
    std::printf("displayed fps per view: min %.1f, median %.1f, mean %.1f, max %.1f (fewest arrived %.1f)\n",
                fps.front(), fps[fps.size() / 2], sum / fps.size(), fps.back(), arrivedMin);
    std::printf("with display: CPU %.2f s (%.0f%% of one core)\n", displayCpu, 100.0 * displayCpu / seconds);
    const double shown = sum * elapsed;
    const double perDecoded = decodeCpu / (decodedPerView * kViews);
    const double perShown = shown > 0 ? displayCpu / shown : 0.0;
    std::printf(
        "CPU per frame: decoding %.3f ms, displayed %.3f ms (totals: ratio %.2f); GUI thread %.3f ms\n",
        1000.0 * perDecoded, 1000.0 * perShown, displayCpu / decodeCpu,
        shown > 0 ? 1000.0 * guiCpu / shown : 0.0);
    // Per frame, so the source's pace in either window does not count. Grids of small views are
    // held to 1.15, a single large view to 1.5.
    const double target = kViews == 1 ? 1.5 : 1.15;
    const double ratio = perShown / perDecoded;
    const bool keptUp = worstShare >= 24.0 / 25.0;
    std::printf(
        "CPU ratio display/decode per frame: %.2f (target <= %.2f: %s); against plain decoding %.2f; "
        "slowest view %.1f fps, worst view "
        "showed %.1f%% "
        "of the frames that arrived (target >= 96%%, 24 of 25: %s)\n",
        ratio, target, ratio <= target ? "met" : "missed", perShown / perPlain, fps.front(),
        100.0 * worstShare, keptUp ? "met" : "missed");

    for (CVideoWnd* v : views) {
        v->StopLive();
    }
    grid.hide();
    CIpCameraManager::DeleteInstance();
    return 0;
}
