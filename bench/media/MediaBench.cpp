// Prints the media pipeline's figures:
//  (a) CPU of the file session delivering a 10 s 1080p H.264 clip to an empty callback, as a
//      ratio to plain libavcodec decoding of the same packets (same thread settings): YUV planes as
//      decoded (a consumer of the picture), YUV in one contiguous buffer, and bottom-up BGR;
//  (b) time from create to first frame over loopback RTSP, key frame every second (median);
//  (c) CPU of recording one 1080p stream by stream copy with decoding off (% of one core);
//  (d) memory of one open 1080p stream with 10 s of pre-record (resident set growth).
// Usage: media_bench [a|b|c|d]...   (all when none given)

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/MediaClips.h"
#include "fixtures/RtspServer.h"
#include "media/FFMpegContext.h"
#include "session/VideoSession.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace ztx::fixtures;
using Clock = std::chrono::steady_clock;

namespace {
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

const char* Verdict(bool met) {
    return met ? "met" : "missed";
}

long RssKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

class Sink : public CVideoSessionOwner {
public:
    int DoVideoBuffer(CVideoSession*, unsigned char*, int, int) override {
        if (frames++ == 0) {
            first = Clock::now();
        }
        return 0;
    }
    int DoVideoFrame(CVideoSession* s, CVideoFrame& frame) override {
        if (planes) {
            return DoVideoBuffer(s, nullptr, frame.Width(), frame.Height());
        }
        return CVideoSessionOwner::DoVideoFrame(s, frame);
    }
    bool planes = false;  // takes the planes as decoded
    int DoAudioBuffer(CVideoSession*, unsigned short*, int) override { return 0; }
    std::atomic<int> frames{0};
    Clock::time_point first{};
};

// Plain decoding of every video packet of the file, the reference for (a). The clock runs from
// opening the file to closing it, as it does for a session; like the session, no stream analysis
// (the AVI header holds what the decoder needs). Analysing outside the clock would hand the loop
// its first megabytes already read, and leave opening and freeing uncounted on this side only.
double PlainDecodeCpu(const std::string& path, int* frames) {
    const double t0 = CpuSeconds();
    AVFormatContext* fmt = nullptr;
    avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
    const int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[vi]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[vi]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    *frames = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vi && avcodec_send_packet(dec, pkt) >= 0) {
            while (avcodec_receive_frame(dec, f) >= 0) {
                ++*frames;
            }
        }
        av_packet_unref(pkt);
    }
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return CpuSeconds() - t0;
}

double SessionCpu(const std::string& path, int yuv, int* frames, bool planes = false) {
    Sink sink;
    sink.planes = planes;
    CFileVideoSession s;
    const double t0 = CpuSeconds();
    if (s.VideoInit(&sink, path.c_str(), yuv) != 0) {
        return -1;
    }
    while (!s.IsPlayFinish()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    s.VideoFree();
    *frames = sink.frames;
    return CpuSeconds() - t0;
}

void BenchDecodeOverhead() {
    ClipOptions opts;
    opts.pattern = ClipOptions::Pattern::kTestSrc;
    opts.width = 1920;
    opts.height = 1080;
    opts.seconds = 10;
    opts.keyInterval = 25;
    const std::string clip = MakeClip(opts);
    if (clip.empty()) {
        std::printf("(a) clip generation failed\n");
        return;
    }
    // Best of five runs each, interleaved, against other load on the machine.
    int n0 = 0;
    int n1 = 0;
    int n2 = 0;
    int n3 = 0;
    // Warm the file cache, the code and the allocator's heap on both sides: the first decoder of
    // the process pays the first touch of its picture pool.
    PlainDecodeCpu(clip, &n0);
    SessionCpu(clip, 0, &n2);
    double plain = 1e9;
    double planes = 1e9;
    double yuv = 1e9;
    double bgr = 1e9;
    // Each round's own ratios as well: a neighbour's load that comes and goes between rounds
    // spoils a best-of figure on one side only, the median of the rounds less.
    std::vector<double> planesRatio;
    std::vector<double> bgrRatio;
    for (int i = 0; i < 5; ++i) {
        const double p = PlainDecodeCpu(clip, &n0);
        const double q = SessionCpu(clip, 1, &n3, true);
        const double y = SessionCpu(clip, 1, &n1);
        const double b = SessionCpu(clip, 0, &n2);
        plain = std::min(plain, p);
        planes = std::min(planes, q);
        yuv = std::min(yuv, y);
        bgr = std::min(bgr, b);
        planesRatio.push_back(q / p);
        bgrRatio.push_back(b / p);
    }
    std::sort(planesRatio.begin(), planesRatio.end());
    std::sort(bgrRatio.begin(), bgrRatio.end());
    std::printf(
        "(a) 10 s 1920x1080 H.264, CPU seconds: plain decode %.3f (%d frames), session YUV planes %.3f (%d), "
        "YUV contiguous %.3f (%d), BGR %.3f (%d)\n",
        plain, n0, planes, n3, yuv, n1, bgr, n2);
    std::printf(
        "(a) ratio YUV planes %.3f (target <= 1.05: %s), YUV contiguous %.3f, BGR %.3f (target <= 1.30: "
        "%s)\n",
        planes / plain, Verdict(planes / plain <= 1.05), yuv / plain, bgr / plain,
        Verdict(bgr / plain <= 1.30));
    std::printf("(a) median of the rounds' own ratios: YUV planes %.3f, BGR %.3f\n", planesRatio[2],
                bgrRatio[2]);
}

void BenchFirstFrame() {
    RtspServer::Options o;
    o.keyInterval = 25;  // one key frame per second at 25 fps
    RtspServer server(o);
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        for (bool tcp : {false, true}) {
            Sink sink;
            CUrlVideoSession s;
            const auto t0 = Clock::now();
            if (s.VideoInit(&sink, server.Url("/h264aac", tcp).c_str(), 1) != 0) {
                continue;
            }
            s.SetDecodeEnbale(1);
            while (sink.frames == 0 && Clock::now() - t0 < std::chrono::seconds(5)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (sink.frames > 0) {
                times.push_back(std::chrono::duration<double>(sink.first - t0).count());
            }
            s.VideoFree();
            std::this_thread::sleep_for(std::chrono::milliseconds(137 * (i % 4)));  // vary the phase
        }
    }
    std::sort(times.begin(), times.end());
    if (times.empty()) {
        std::printf("(b) no frame arrived\n");
        return;
    }
    std::printf(
        "(b) create to first frame over loopback RTSP (UDP and TCP, %zu runs): median %.3f s, min %.3f, "
        "max %.3f (target median <= 0.3: %s)\n",
        times.size(), times[times.size() / 2], times.front(), times.back(),
        Verdict(times[times.size() / 2] <= 0.3));
}

void BenchRecordCpu() {
    RtspServer::Options o;
    o.width = 1920;
    o.height = 1080;
    o.busy = true;
    RtspServer server(o);
    Sink sink;
    CUrlVideoSession s;
    if (s.VideoInit(&sink, server.Url("/busy").c_str(), 1) != 0) {
        std::printf("(c) open failed\n");
        return;
    }
    const std::string dir = MakeTempDir("bench-record");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double idle0 = CpuSeconds();
    const auto w0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double idle = (CpuSeconds() - idle0) / std::chrono::duration<double>(Clock::now() - w0).count();
    s.StartSaveAvi((dir + "/rec.avi").c_str());
    const double c0 = CpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double cpu = CpuSeconds() - c0;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    s.StopSaveAvi();
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(dir + "/rec.avi", ec);
    s.VideoFree();
    std::printf(
        "(c) recording 1080p H.264 (%.1f Mbit/s) by stream copy, decoding off: %.2f%% of one core "
        "(receiving alone: %.2f%%; target <= 3%%)\n",
        bytes * 8.0 / wall / 1e6, 100.0 * cpu / wall, 100.0 * idle);
}

void BenchPreRecordMemory() {
    RtspServer::Options o;
    o.width = 1920;
    o.height = 1080;
    o.busy = true;
    RtspServer server(o);
    const long before = RssKb();
    Sink sink;
    CUrlVideoSession s;
    if (s.VideoInit(&sink, server.Url("/busy").c_str(), 1) != 0) {
        std::printf("(d) open failed\n");
        return;
    }
    s.SetPreSave(10);
    s.SetDecodeEnbale(1);
    std::this_thread::sleep_for(std::chrono::seconds(13));
    const long after = RssKb();
    const int buffered = GetPreSaveAVPktListElmCount(s.GetContext());
    s.VideoFree();
    std::printf(
        "(d) one open 1080p stream (decoding to YUV) with 10 s pre-record (%d packets buffered): "
        "resident set +%.1f MB (target <= 40 MB)\n",
        buffered, (after - before) / 1024.0);
}
}  // namespace

int main(int argc, char** argv) {
    std::string which = argc > 1 ? "" : "abcd";
    for (int i = 1; i < argc; ++i) {
        which += argv[i];
    }
    if (which.find('a') != std::string::npos) {
        BenchDecodeOverhead();
    }
    if (which.find('b') != std::string::npos) {
        BenchFirstFrame();
    }
    if (which.find('c') != std::string::npos) {
        BenchRecordCpu();
    }
    if (which.find('d') != std::string::npos) {
        BenchPreRecordMemory();
    }
    return 0;
}
