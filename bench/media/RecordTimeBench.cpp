// Prints what recordings over RTSP, split into files as a camera splits them, hold:
//  (a) a source whose frame rate changes (25 fps for 10 s, then 1 fps for 10 s, repeated; 60 s)
//      with continuous sound, as G.711 and as AAC, a file every 20 s: per file its named length,
//      its video and sound durations (ffprobe; the sound also by a full decode) and its span on
//      the wall clock;
//  (b) a source with a white frame and a 40 ms tone at the same stamp every second (30 s), a
//      file every 5 s, the source stalled for 3.3 s twice: per file the tone-to-flash offset at
//      its start and the largest one in it, and the flashes without a tone.
// Usage: record_time_bench [a|b]...   (both when none given)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/AviTimeline.h"
#include "fixtures/MediaClips.h"
#include "fixtures/Process.h"
#include "fixtures/RecordSplitter.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"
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
    ClipOptions opts;
    opts.pattern = ClipOptions::Pattern::kFlashTone;
    opts.audio = ClipOptions::Audio::kPcm16;
    opts.audioRate = 8000;
    opts.width = 320;
    opts.height = 192;
    opts.seconds = 30;
    opts.container = "mkv";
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
    return 0;
}
