// Prints what recordings over RTSP, split into files as a camera splits them, hold:
//  (a) a source whose frame rate changes (25 fps for 10 s, then 1 fps for 10 s, repeated; 60 s)
//      with continuous sound, as G.711 and as AAC, a file every 20 s: per file its named length,
//      its video and sound durations (ffprobe; the sound also by a full decode) and its span on
//      the wall clock;
//  (b) a source with a white frame and a 40 ms tone at the same stamp every second (30 s), a
//      file every 5 s, the source stalled for 3.3 s twice: per file the tone-to-flash offset at
//      its start and the largest one in it, and the flashes without a tone.
//  (c) the writer fed a flash-and-tone clip with its stamps spoilt (a gap of 0.1-60 s while the
//      stream lives, a clock that moves back, 15 fps rising to 30 fps in one file): per case the
//      seconds the file lost against the source's real span, the largest distance of a picture
//      from its real time (ms) and the largest tone-to-flash offset (ms).
//  (d) the flash-and-tone source recorded over two connections at once, a file every 5 s: per
//      connection the mean and largest tone-to-flash offset (ms), and their spread.
//  (e) the writer fed a source with a key frame every 25 pictures (1 fps and 25 fps, G.711) and
//      split requests in the middle of its groups of pictures: per source the seconds the files
//      lost against the source's span per split (pictures, named lengths and sound) and how long
//      a request waited for its key frame.
//  (f) the flash-and-tone source with sender reports that carry the capture time, its sound
//      starting 700 and 300 ms late (two connections at once) and 500 ms late (a reconnect), no
//      RTP-Info: each recorded with 4 s of pre-record from its first picture, one file each; per
//      connection the mean and largest tone-to-flash offset (ms) from the sound's start on, and
//      the spread of the means.
// Usage: record_time_bench [a|b|c|d|e|f]...   (all when none given)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/AviTimeline.h"
#include "fixtures/MediaClips.h"
#include "fixtures/Process.h"
#include "fixtures/RecordSplitter.h"
#include "fixtures/RtspProxy.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"
#include "fixtures/WriterClip.h"
#include "media/DecodeStamps.h"
#include "media/FFMpegContext.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;

namespace {
std::string Probe(const std::string& path, const char* stream) {
    const std::string log = path + ".bench";
    RunProgram({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", "stream=duration",
                "-of", "default=nw=1:nk=1", path},
               log);
    std::ifstream in(log);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out.empty() ? "-" : out;
}

// Records a clip served over RTSP until it ends, split every `every` s; the source is paused for
// 3.3 s at each of `stalls` (seconds after the start).
std::vector<RecordedFile> Record(const std::string& clip, const char* mount, double every,
                                 const std::vector<double>& stalls) {
    RtspServer::Options o;
    o.clip = clip;
    RtspServer server(o);
    RecordSplitter splitter(MakeTempDir("record_time_bench"), every);
    CUrlVideoSession session;
    FFMpegSetOpenTimeoutMs(20000);
    if (!server.IsRunning() || session.VideoInit(&splitter, server.Url(mount, true).c_str(), 0) != 0 ||
        !splitter.Start(session)) {
        std::printf("  the source did not open\n");
        return {};
    }
    const auto start = std::chrono::steady_clock::now();
    for (double at : stalls) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(static_cast<int>(at * 1000)));
        server.Pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(3300));
        server.Resume();
    }
    WaitFor([&] { return session.IsPlayFinish(); }, 600000);
    std::vector<RecordedFile> files = splitter.Stop();
    session.VideoFree();
    return files;
}

void BenchChangingRate() {
    std::printf(
        "(a) a changing frame rate (25 fps 10 s / 1 fps 10 s), continuous sound, a file every 20 s\n");
    ClipOptions opts;
    opts.audio = ClipOptions::Audio::kPcm16;
    opts.audioRate = 16000;
    opts.width = 640;
    opts.height = 360;
    opts.seconds = 62;
    opts.fastSeconds = 10;
    opts.slowSeconds = 10;
    opts.container = "mkv";
    const std::string clip = MakeClip(opts);
    for (const char* mount : {"/clip", "/clipaac"}) {
        std::printf(" %s\n  %-8s %8s %8s %10s %12s %8s\n", std::strcmp(mount, "/clip") == 0 ? "G.711" : "AAC",
                    "file", "named s", "video s", "sound s", "decoded s", "wall s");
        for (const RecordedFile& f : Record(clip, mount, 20, {})) {
            const AviTimeline t = ReadAviTimeline(f.path);
            std::printf("  %-8s %8d %8s %10s %12.3f %8.2f\n", f.path.substr(f.path.rfind('/') + 1).c_str(),
                        f.seconds, Probe(f.path, "v:0").c_str(), Probe(f.path, "a:0").c_str(), t.soundSeconds,
                        f.wallSpan);
        }
    }
}

void BenchFlashTone() {
    std::printf(
        "(b) a flash and a 40 ms tone at the same stamp every second, a file every 5 s, "
        "stalls of 3.3 s at 8 s and 19 s\n");
    const ClipOptions opts = RtspFlashToneClip(30, 320, 192);
    std::printf("  %-8s %8s %12s %12s %8s %8s\n", "file", "video s", "start ms", "largest ms", "flashes",
                "tones");
    for (const RecordedFile& f : Record(MakeClip(opts), "/clip", 5, {8, 19})) {
        const AviTimeline t = ReadAviTimeline(f.path);
        const std::vector<double> flashes = t.Flashes();
        double start = NAN;
        double largest = 0;
        for (double flash : flashes) {
            double nearest = NAN;
            for (double tone : t.tones) {
                nearest = std::isnan(nearest) || std::fabs(tone - flash) < std::fabs(nearest) ? tone - flash
                                                                                              : nearest;
            }
            start = std::isnan(start) ? nearest : start;
            largest = std::max(largest, std::fabs(nearest));
        }
        std::printf("  %-8s %8s %12.1f %12.1f %8zu %8zu\n", f.path.substr(f.path.rfind('/') + 1).c_str(),
                    Probe(f.path, "v:0").c_str(), start * 1000, largest * 1000, flashes.size(),
                    t.tones.size());
    }
}

// Opens a clip and fills in what the writer takes from a camera's stream.
bool OpenClipForWriter(const std::string& clip, FFMpegContext& ctx) {
    if (clip.empty() || avformat_open_input(&ctx.pFormatCtx, clip.c_str(), nullptr, nullptr) != 0) {
        return false;
    }
    avformat_find_stream_info(ctx.pFormatCtx, nullptr);
    ctx.nVideoStreamIndex = av_find_best_stream(ctx.pFormatCtx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ctx.nAudioStreamIndex = av_find_best_stream(ctx.pFormatCtx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodecParameters* par = ctx.pFormatCtx->streams[ctx.nVideoStreamIndex]->codecpar;
    ctx.nVideoCodecId = par->codec_id;
    ctx.nWidth = par->width;
    ctx.nHeight = par->height;
    ctx.nAudioCodecId = ctx.pFormatCtx->streams[ctx.nAudioStreamIndex]->codecpar->codec_id;
    return true;
}

// (c): one case written straight into the writer as one file.
void BenchWriterCase(const char* name, int fps, const char* keep,
                     const std::function<double(double)>& stampOf,
                     const std::function<double(double)>& realOf) {
    ClipOptions opts;
    opts.pattern = ClipOptions::Pattern::kFlashTone;
    opts.audio = ClipOptions::Audio::kPcmu;
    opts.width = 160;
    opts.height = 96;
    opts.seconds = 10;
    opts.fps = fps;
    opts.keyInterval = fps;
    opts.keep = keep;
    opts.container = "mkv";
    const std::string clip = MakeClip(opts);
    FFMpegContext ctx;
    if (!OpenClipForWriter(clip, ctx)) {
        std::printf("  %-28s no clip\n", name);
        return;
    }
    const std::string path = MakeTempDir("record_time_bench_c") + "/" + name + ".avi";
    FFMpegStartSaveAvi(&ctx, path.c_str());
    std::vector<double> real;
    AVPacket* pkt = av_packet_alloc();
    for (; av_read_frame(ctx.pFormatCtx, pkt) >= 0; av_packet_unref(pkt)) {
        const AVRational tb = ctx.pFormatCtx->streams[pkt->stream_index]->time_base;
        const double t = pkt->pts * av_q2d(tb);
        pkt->pts = pkt->dts = std::llround(stampOf(t) / av_q2d(tb));
        if (pkt->stream_index == ctx.nVideoStreamIndex) {
            real.push_back(realOf(t));
        }
        std::lock_guard lock(ctx.recordMutex);
        FFMpegWriteRecordPacket(&ctx, pkt);
    }
    av_packet_free(&pkt);
    int64_t frames = 0;
    int seconds = 0;
    FFMpegStopSaveAvi(&ctx, &frames, &seconds);
    avformat_close_input(&ctx.pFormatCtx);
    const AviTimeline t = ReadAviTimeline(path);
    double worst = 0;
    for (size_t i = 0; i < std::min(real.size(), t.pictures.size()); ++i) {
        worst = std::max(worst, std::fabs((real[i] - real[0]) - (t.pictures[i].t - t.pictures[0].t)));
    }
    double offset = 0;
    for (double flash : t.Flashes()) {
        double nearest = 1;
        for (double tone : t.tones) {
            nearest = std::fabs(tone - flash) < std::fabs(nearest) ? tone - flash : nearest;
        }
        offset = std::max(offset, std::fabs(nearest));
    }
    const double span = real.empty() ? 0 : real.back() - real.front() + 1.0 / fps;
    std::printf("  %-28s %9.3f %9zu/%-5zu %10.1f %10.1f %6d\n", name,
                span - std::atof(Probe(path, "v:0").c_str()), t.pictures.size(), real.size(), worst * 1000,
                offset * 1000, seconds);
}

void BenchWriter() {
    std::printf("(c) the writer fed spoilt stamps (G.711, one file each)\n");
    std::printf("  %-28s %9s %15s %10s %10s %6s\n", "case", "lost s", "pictures", "worst ms", "tone ms",
                "named");
    const auto same = [](double t) { return t; };
    for (double gap : {0.1, 1.0, 8.0, 20.0, 60.0}) {
        const auto moved = [gap](double t) { return t >= 4.1 ? t + gap : t; };
        char name[64];
        std::snprintf(name, sizeof name, "a %.1f s gap", gap);
        BenchWriterCase(name, 25, "", moved, moved);
    }
    BenchWriterCase(
        "the clock moves back 3 s", 25, "", [](double t) { return t >= 4.5 ? t - 3 : t; }, same);
    BenchWriterCase("15 fps rising to 30 fps", 30, "gte(n,150)+not(mod(n,2))", same, same);
}

// (d): the tone-to-flash offsets of every file, mean and largest.
std::pair<double, double> ToneOffsets(const std::vector<RecordedFile>& files) {
    double sum = 0;
    double largest = 0;
    int n = 0;
    for (const RecordedFile& f : files) {
        const AviTimeline t = ReadAviTimeline(f.path);
        for (double flash : t.Flashes()) {
            double nearest = NAN;
            for (double tone : t.tones) {
                nearest = std::isnan(nearest) || std::fabs(tone - flash) < std::fabs(nearest) ? tone - flash
                                                                                              : nearest;
            }
            if (!std::isnan(nearest)) {
                sum += nearest;
                largest = std::max(largest, std::fabs(nearest));
                ++n;
            }
        }
    }
    return {n > 0 ? sum / n : NAN, largest};
}

void BenchTwoConnections() {
    std::printf("(d) one flash-and-tone source over two connections at once, a file every 5 s\n");
    const ClipOptions opts = RtspFlashToneClip(20, 320, 192);
    RtspServer::Options o;
    o.clip = MakeClip(opts);
    RtspServer server(o);
    FFMpegSetOpenTimeoutMs(20000);
    std::vector<std::unique_ptr<RecordSplitter>> splitters;
    std::vector<std::unique_ptr<CUrlVideoSession>> sessions;
    for (int i = 0; i < 2 && server.IsRunning(); ++i) {
        splitters.push_back(std::make_unique<RecordSplitter>(MakeTempDir("record_time_bench_d"), 5));
        sessions.push_back(std::make_unique<CUrlVideoSession>());
        if (sessions.back()->VideoInit(splitters.back().get(), server.Url("/clip", true).c_str(), 0) != 0 ||
            !splitters.back()->Start(*sessions.back())) {
            std::printf("  the source did not open\n");
            return;
        }
    }
    std::vector<double> means;
    for (size_t i = 0; i < sessions.size(); ++i) {
        WaitFor([&] { return sessions[i]->IsPlayFinish(); }, 600000);
        const std::vector<RecordedFile> files = splitters[i]->Stop();
        sessions[i]->VideoFree();
        const auto [mean, largest] = ToneOffsets(files);
        std::printf("  connection %zu: %zu files, mean %.1f ms, largest %.1f ms\n", i + 1, files.size(),
                    mean * 1000, largest * 1000);
        means.push_back(mean);
    }
    if (means.size() == 2) {
        std::printf("  spread across the connections: %.1f ms\n", std::fabs(means[0] - means[1]) * 1000);
    }
}
// (e): the source read as it comes, a split at the first key frame after each request.
void BenchSplitCase(int fps, double seconds, const std::vector<double>& requests) {
    ClipOptions opts;
    opts.audio = ClipOptions::Audio::kPcmu;
    opts.width = 160;
    opts.height = 96;
    opts.seconds = seconds;
    opts.fps = fps;
    opts.keyInterval = 25;
    opts.container = "mkv";
    const std::string clip = MakeClip(opts);
    FFMpegContext ctx;
    if (!OpenClipForWriter(clip, ctx)) {
        std::printf("  %d fps: no clip\n", fps);
        return;
    }
    const std::string dir = MakeTempDir("record_time_bench_e");
    struct File {
        std::string path;
        int seconds = 0;
    };
    std::vector<File> files;
    const auto start = [&] {
        files.push_back({dir + "/file" + std::to_string(files.size()) + ".avi"});
        FFMpegStartSaveAvi(&ctx, files.back().path.c_str());
    };
    const auto stop = [&] {
        int64_t frames = 0;
        FFMpegStopSaveAvi(&ctx, &frames, &files.back().seconds);
    };
    start();
    size_t next = 0;
    double first = -1;
    double last = 0;
    double waited = 0;
    AVPacket* pkt = av_packet_alloc();
    for (; av_read_frame(ctx.pFormatCtx, pkt) >= 0; av_packet_unref(pkt)) {
        const double t = pkt->pts * av_q2d(ctx.pFormatCtx->streams[pkt->stream_index]->time_base);
        if (pkt->stream_index == ctx.nVideoStreamIndex) {
            const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            if (key && first >= 0 && next < requests.size() && requests[next] <= t) {
                waited += t - requests[next];
                ++next;
                FFMpegSetSplitKeyFrame(&ctx, pkt);
                stop();
                start();
                FFMpegSetSplitKeyFrame(&ctx, nullptr);
            }
            first = first < 0 && key ? t : first;
            last = t;
        }
        std::lock_guard lock(ctx.recordMutex);
        FFMpegWriteRecordPacket(&ctx, pkt);
    }
    av_packet_free(&pkt);
    stop();
    avformat_close_input(&ctx.pFormatCtx);
    const double span = last - first + 1.0 / fps;
    double video = 0;
    double sound = 0;
    double named = 0;
    for (const File& f : files) {
        video += std::atof(Probe(f.path, "v:0").c_str());
        sound += ReadAviTimeline(f.path).soundSeconds;
        named += f.seconds;
    }
    const int splits = static_cast<int>(files.size()) - 1;
    const double per = splits > 0 ? 1.0 / splits : 0;
    std::printf("  %3d fps %6.0f %6d %12.3f %12.3f %12.3f %10.1f\n", fps, span, splits, (span - video) * per,
                (span - sound) * per, (named - span) * per, splits > 0 ? waited / splits : 0);
}

void BenchSplits() {
    std::printf(
        "(e) splits requested in the middle of a group of pictures (a key frame every 25 pictures)\n");
    std::printf("  %7s %6s %6s %12s %12s %12s %10s\n", "source", "span s", "splits", "video lost",
                "sound lost", "named extra", "wait s");
    BenchSplitCase(1, 130, {10, 47, 60, 99});
    BenchSplitCase(25, 20, {0.5, 3.3, 6.1, 9.7, 13.2, 15.9});
    std::printf(
        "  (lost: seconds per split against the source's span; named extra: the names' whole seconds\n"
        "   plus one over the span, per split)\n");
}

// (f): a session owner that only waits for the first picture.
class FirstPicture : public CVideoSessionOwner {
public:
    int DoVideoBuffer(CVideoSession*, unsigned char*, int, int) override {
        shown = true;
        return 0;
    }
    int DoAudioBuffer(CVideoSession*, unsigned short*, int) override { return 0; }
    std::atomic<bool> shown{false};
};

void BenchLateSound() {
    std::printf(
        "(f) sender reports with capture time, sound late and no RTP-Info, pre-record from the start\n");
    RtspServer::Options o;
    o.clip = MakeClip(RtspFlashToneClip(10, 320, 192));
    RtspServer server(o);
    const std::vector<int> lateMs = {700, 300, 500};
    std::vector<RtspProxy::Behaviour> late;
    for (int ms : lateMs) {
        RtspProxy::Behaviour b;
        b.mode = RtspProxy::Mode::kLateSound;
        b.forMs = ms;
        late.push_back(b);
    }
    RtspProxy proxy(server.Port(), late);
    FFMpegSetOpenTimeoutMs(20000);
    const std::string dir = MakeTempDir("record_time_bench_e");
    struct Connection {
        FirstPicture owner;
        CUrlVideoSession session;
        std::string path;
    };
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<double> means;
    const auto run = [&](std::vector<size_t> which) {
        for (size_t i : which) {
            connections.push_back(std::make_unique<Connection>());
            Connection& c = *connections.back();
            c.path = dir + "/connection" + std::to_string(i) + ".avi";
            if (!server.IsRunning() ||
                c.session.VideoInit(&c.owner, proxy.Url("/clipsync").c_str(), 0) != 0) {
                return false;
            }
            c.session.SetPreSave(4);
            c.session.SetDecodeEnbale(1);
        }
        for (size_t i : which) {
            Connection& c = *connections[i];
            WaitFor([&] { return c.owner.shown.load(); }, 600000);
            c.session.StartSaveAvi(c.path.c_str());
        }
        for (size_t i : which) {
            Connection& c = *connections[i];
            WaitFor([&] { return c.session.IsPlayFinish(); }, 600000);
            c.session.StopSaveAvi();
            c.session.VideoFree();
            const AviTimeline t = ReadAviTimeline(c.path);
            double sum = 0;
            double largest = 0;
            int n = 0;
            for (double flash : t.Flashes()) {
                if (flash < lateMs[i] / 1000.0 || flash + 0.1 > t.soundSeconds) {
                    continue;
                }
                double nearest = NAN;
                for (double tone : t.tones) {
                    nearest = std::isnan(nearest) || std::fabs(tone - flash) < std::fabs(nearest)
                                  ? tone - flash
                                  : nearest;
                }
                if (!std::isnan(nearest)) {
                    sum += nearest;
                    largest = std::max(largest, std::fabs(nearest));
                    ++n;
                }
            }
            const double mean = n > 0 ? sum / n : NAN;
            std::printf("  connection %zu (sound %d ms late): %d flashes, mean %.1f ms, largest %.1f ms\n",
                        i + 1, lateMs[i], n, mean * 1000, largest * 1000);
            means.push_back(mean);
        }
        return true;
    };
    if (!run({0, 1}) || !run({2})) {
        std::printf("  the source did not open\n");
        return;
    }
    const auto [lo, hi] = std::minmax_element(means.begin(), means.end());
    std::printf("  spread across the connections: %.1f ms\n", (*hi - *lo) * 1000);
}
}  // namespace

int main(int argc, char** argv) {
    const auto wanted = [&](const char* what) {
        if (argc < 2) {
            return true;
        }
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], what) == 0) {
                return true;
            }
        }
        return false;
    };
    if (wanted("a")) {
        BenchChangingRate();
    }
    if (wanted("b")) {
        BenchFlashTone();
    }
    if (wanted("c")) {
        BenchWriter();
    }
    if (wanted("d")) {
        BenchTwoConnections();
    }
    if (wanted("e")) {
        BenchSplits();
    }
    if (wanted("f")) {
        BenchLateSound();
    }
    return 0;
}
