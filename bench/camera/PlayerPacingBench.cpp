// How closely the record player keeps real time, on files made with the ffmpeg CLI:
//  1. rates: per rate from 1 to 120 slots a second, an 8 s file at normal speed: first to last
//     picture against the file's span (drift), each picture's lateness against its slot's time,
//     pictures passed over;
//  2. speeds: a 30 fps file at each speed level, for up to 3 s: drift against span / speed;
//  3. pictures a second: a 25 fps file of 20 s: pictures shown in each whole second of play;
//  4. sound: 8 s files with G.711 and AAC sound at each rate, played into the playback window's
//     sound device (CPlaySound) on a private PulseAudio, fed as the window feeds it, until the
//     device has played out: the sound the file holds (ffmpeg's decode) against the real sound
//     the device played (lost: the difference, the device's start included), the silence between
//     its first and last real sound (underrun), and what the player let go. The sink is kept
//     awake as a sound card is (PrivatePulse::KeepSinkAwake); --idle-sink shows a null sink's
//     own start instead.
//   bench_player_pacing [--busy N] [--sound] [--drop-when-full] [--idle-sink]
//     N threads spin beside it all the while; --sound: the sound only; --drop-when-full: the
//     device's callback takes what fits and drops the rest (the window's feeding before).
// Then the 10 s clip whose pictures from 2 s to 8 s come once a second (empty chunks hold them):
// how long it played against its span, and how far each picture came from its own time.
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PrivatePulse.h"
#include "fixtures/MediaClips.h"
#include "fixtures/Process.h"
#include "fixtures/TestPattern.h"
#include "live/audio/PlaySound.h"
#include "player/RecordPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;
using ztx::fixtures::ClipOptions;

// Arrival time and frame marker (frame modulo 100) of each picture shown.
struct Pictures {
    std::mutex m;
    std::vector<Clock::time_point> at;
    std::vector<int> markers;
    static int OnFrame(void*, void* user, unsigned char* data, int w, int h) {
        auto* p = static_cast<Pictures*>(user);
        const int luma = data[static_cast<size_t>(h / 4) * w + w / 4];  // top-left quadrant, I420
        std::lock_guard<std::mutex> lock(p->m);
        p->at.push_back(Clock::now());
        p->markers.push_back(ztx::fixtures::FrameFromMarkerLuma(luma));
        return 0;
    }
    // Frame numbers from the markers (pictures come in order, fewer than 100 passed over at once).
    std::vector<int> Frames() {
        std::vector<int> f;
        for (int m : markers) {
            const int prev = f.empty() ? -1 : f.back();
            const int step = f.empty() ? m + 1 : ((m - prev % 100) % 100 + 100) % 100;
            f.push_back(prev + (step == 0 ? 100 : step));
        }
        return f;
    }
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kRates[] = {1, 2, 5, 10, 12, 15, 24, 25, 30, 50, 60, 100, 120};

std::string Clip(int fps, double seconds, ClipOptions::Audio audio = ClipOptions::Audio::kNone) {
    ClipOptions o;
    o.fps = fps;
    o.seconds = seconds;
    o.keyInterval = std::max(1, fps);
    o.audio = audio;
    return ztx::fixtures::MakeClip(o);
}

struct Run {
    int shown = 0;
    int64_t skipped = 0;
    double driftPct = 0;  // (measured - expected) / expected
    double meanLateMs = 0;
    double worstLateMs = 0;
    std::vector<int> perSecond;  // pictures shown in each whole second from the first
};

// Plays the file at a speed level until it ends or maxMs have passed.
bool Play(CRecordPlayer& player, const std::string& path, int fps, int level, double speed, int maxMs,
          Run& run) {
    Pictures p;
    player.SetVideoBufCallBack(&Pictures::OnFrame, &p);
    if (player.PlayFile(path, true) != 0) {
        std::fprintf(stderr, "cannot play %s\n", path.c_str());
        return false;
    }
    player.SetSpeedLevel(level);
    const auto end = Clock::now() + std::chrono::milliseconds(maxMs);
    while (!player.IsPlayFinish() && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.skipped = player.GetSkippedCount();
    player.Stop();
    player.SetVideoBufCallBack(nullptr, nullptr);
    const std::vector<int> frames = p.Frames();
    run.shown = static_cast<int>(frames.size());
    if (frames.size() < 2) {
        return true;
    }
    const double slotMs = 1000.0 / (fps * speed);
    double late = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const double l = Ms(p.at[i] - p.at[0]) - (frames[i] - frames[0]) * slotMs;
        late += l;
        run.worstLateMs = std::max(run.worstLateMs, l);
        const size_t second = static_cast<size_t>(Ms(p.at[i] - p.at[0]) / 1000);
        run.perSecond.resize(std::max(run.perSecond.size(), second + 1));
        ++run.perSecond[second];
    }
    run.meanLateMs = late / static_cast<double>(frames.size());
    const double expected = (frames.back() - frames.front()) * slotMs;
    run.driftPct = (Ms(p.at.back() - p.at.front()) - expected) / expected * 100;
    return true;
}

// Sound through the playback window's device, as the window feeds it: what the device did not
// take is offered again (dropWhenFull: dropped, as the window once did).
struct SoundRun {
    CPlaySound device;
    std::atomic<bool> wanted{true};
    bool dropWhenFull = false;
    static int OnAudio(void*, void* user, unsigned short* samples, int count) {
        auto* s = static_cast<SoundRun*>(user);
        const int taken = s->device.Deliver(samples, count, true, s->wanted);
        return s->dropWhenFull ? 0 : taken - count;
    }
};

struct SoundFigures {
    double startMs = 0;      // from the start of play to the device's first real sound
    double fileMs = 0;       // the sound the file holds (ffmpeg's decode)
    double playedMs = 0;     // real sound the device played
    double underrunMs = 0;   // silence between its first and last real sound
    double letGoMs = 0;      // sound the player let go (still refused half a second late)
    double startDropMs = 0;  // sound the device had no room for before it first pulled
};

// The sound ffmpeg decodes from the file, at 8000 Hz mono, in bytes.
long long FileSoundBytes(const std::string& clip) {
    const std::string pcm = clip + ".s16";
    if (ztx::fixtures::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", clip, "-map", "0:a", "-f",
                                   "s16le", "-ac", "1", "-ar", "8000", pcm}) != 0) {
        return -1;
    }
    std::error_code ec;
    const auto bytes = static_cast<long long>(std::filesystem::file_size(pcm, ec));
    std::filesystem::remove(pcm, ec);
    return ec ? -1 : bytes;
}

bool PlaySound(CRecordPlayer& player, const std::string& path, bool dropWhenFull, SoundFigures& f) {
    const long long fileBytes = FileSoundBytes(path);
    if (fileBytes < 0) {
        return false;
    }
    SoundRun s;
    s.dropWhenFull = dropWhenFull;
    Pictures p;
    player.SetVideoBufCallBack(&Pictures::OnFrame, &p);
    player.SetAudioBufCallBack(&SoundRun::OnAudio, &s);
    const auto start = Clock::now();
    if (player.PlayFile(path, true) != 0) {
        return false;
    }
    while (s.device.BytesPlayed() == 0 && Clock::now() - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    f.startMs = Ms(Clock::now() - start);
    const long long silence0 = s.device.BytesPulled() - s.device.BytesPlayed();
    // Until the device has played out the last real sound (nothing more for 300 ms).
    long long played = -1;
    long long silenceAtLast = silence0;
    auto lastChange = Clock::now();
    while (!player.IsPlayFinish() || Clock::now() - lastChange < std::chrono::milliseconds(300)) {
        const long long now = s.device.BytesPlayed();
        if (now != played) {
            played = now;
            silenceAtLast = s.device.BytesPulled() - now;
            lastChange = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    f.letGoMs = static_cast<double>(player.GetLostSoundSamples()) / 8.0;
    f.startDropMs = static_cast<double>(s.device.BytesDroppedAtStart()) / 16.0;
    player.Stop();
    player.SetVideoBufCallBack(nullptr, nullptr);
    player.SetAudioBufCallBack(nullptr, nullptr);
    f.fileMs = static_cast<double>(fileBytes) / 16.0;  // 8000 Hz, 2 bytes a sample
    f.playedMs = static_cast<double>(played) / 16.0;
    f.underrunMs = static_cast<double>(silenceAtLast - silence0) / 16.0;
    s.device.Stop();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int busy = 0;
    bool soundOnly = false;
    bool dropWhenFull = false;
    bool idleSink = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--busy") == 0 && i + 1 < argc) {
            busy = std::atoi(argv[i + 1]);
        }
        soundOnly = soundOnly || std::strcmp(argv[i], "--sound") == 0;
        dropWhenFull = dropWhenFull || std::strcmp(argv[i], "--drop-when-full") == 0;
        idleSink = idleSink || std::strcmp(argv[i], "--idle-sink") == 0;
    }
    std::atomic<bool> spin{true};
    std::vector<std::thread> loops;
    for (int i = 0; i < busy; ++i) {
        loops.emplace_back([&spin] {
            volatile unsigned long n = 0;
            while (spin.load(std::memory_order_relaxed)) {
                n = n + 1;
            }
        });
    }
    std::printf("busy loops: %d\n\n", busy);
    CRecordPlayer player;

    if (!soundOnly) {
        std::printf(
            "fps  shown  skipped  drift_%%  mean_late_ms  worst_late_ms   (8 s file, normal speed)\n");
        for (int fps : kRates) {
            const std::string clip = Clip(fps, 8.0);
            Run r;
            if (clip.empty() || !Play(player, clip, fps, 0, 1.0, 30000, r)) {
                return 1;
            }
            std::printf("%3d  %5d  %7lld  %+7.3f  %12.2f  %13.2f\n", fps, r.shown,
                        static_cast<long long>(r.skipped), r.driftPct, r.meanLateMs, r.worstLateMs);
        }

        std::printf("\nlevel  speed  shown  skipped  drift_%%   (30 fps file, up to 3 s)\n");
        const std::string clip30 = Clip(30, 8.0);
        const std::pair<int, double> levels[] = {{1, 1.0 / 16}, {2, 1.0 / 8}, {3, 0.25}, {4, 0.5}, {0, 1},
                                                 {101, 2},      {102, 4},     {103, 8},  {104, 16}};
        for (auto [level, speed] : levels) {
            Run r;
            if (!Play(player, clip30, 30, level, speed, 3000, r)) {
                return 1;
            }
            std::printf("%5d  %5.3g  %5d  %7lld  %+7.3f\n", level, speed, r.shown,
                        static_cast<long long>(r.skipped), r.driftPct);
        }

        {
            Run r;
            const std::string clip = Clip(25, 20.0);
            if (clip.empty() || !Play(player, clip, 25, 0, 1.0, 60000, r)) {
                return 1;
            }
            int lo = 1000;
            double sum = 0;
            const size_t whole = r.perSecond.size() > 1 ? r.perSecond.size() - 1 : r.perSecond.size();
            for (size_t i = 0; i < whole; ++i) {
                lo = std::min(lo, r.perSecond[i]);
                sum += r.perSecond[i];
            }
            std::printf(
                "\n25 fps file of 20 s: pictures a second min %d mean %.2f of 25, skipped %lld, drift %+.3f "
                "%%\n",
                lo, sum / static_cast<double>(whole), static_cast<long long>(r.skipped), r.driftPct);
        }
    }

    {
        PrivatePulse pulse(440, false);
        if (!pulse.Started() || (!idleSink && !pulse.KeepSinkAwake())) {
            std::fprintf(stderr, "no private PulseAudio: %s\n", pulse.Log().c_str());
            return 1;
        }
        QCoreApplication app(argc, argv);
        std::printf(
            "\nsound (8 s file)%s   device_start_ms  file_ms  played_ms  lost_ms  "
            "of_which_at_start_ms  underrun_ms  let_go_ms\n",
            dropWhenFull ? " (dropped when full)" : "");
        for (int fps : kRates) {
            for (auto audio : {ClipOptions::Audio::kPcmu, ClipOptions::Audio::kAac}) {
                SoundFigures f;
                const std::string clip = Clip(fps, 8.0, audio);
                if (clip.empty() || !PlaySound(player, clip, dropWhenFull, f)) {
                    return 1;
                }
                std::printf("%3d fps %-9s  %15.0f  %7.0f  %9.0f  %7.0f  %20.0f  %11.1f  %9.0f\n", fps,
                            audio == ClipOptions::Audio::kAac ? "AAC" : "G.711", f.startMs, f.fileMs,
                            f.playedMs, f.fileMs - f.playedMs, f.startDropMs, f.underrunMs, f.letGoMs);
                std::fflush(stdout);
            }
        }
    }
    if (soundOnly) {
        spin = false;
        for (std::thread& t : loops) {
            t.join();
        }
        return 0;
    }

    // The held stretch: each picture against its slot's time from the first picture.
    Pictures p;
    player.SetVideoBufCallBack(&Pictures::OnFrame, &p);
    const std::string held = ztx::fixtures::MakeClip(ztx::fixtures::HeldStretchClip());
    if (held.empty() || player.PlayFile(held, true) != 0) {
        std::fprintf(stderr, "cannot play the held clip\n");
        return 1;
    }
    while (!player.IsPlayFinish()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    player.Stop();
    player.SetVideoBufCallBack(nullptr, nullptr);
    std::vector<int> heldSlots;
    for (int slot = 0; slot < 250; ++slot) {
        if (slot < 50 || slot >= 200 || slot % 25 == 12) {
            heldSlots.push_back(slot);
        }
    }
    spin = false;
    for (std::thread& t : loops) {
        t.join();
    }
    // The slot of each picture shown, matched in order by its marker (slot % 100).
    std::vector<int> shown;
    for (size_t k = 0, next = 0; k < p.markers.size(); ++k) {
        while (next < heldSlots.size() && heldSlots[next] % 100 != p.markers[k]) {
            ++next;
        }
        if (next == heldSlots.size()) {
            std::fprintf(stderr, "held clip: picture %zu out of order\n", k);
            return 1;
        }
        shown.push_back(heldSlots[next++]);
    }
    const auto ms = [&](size_t i) { return Ms(p.at[i] - p.at[0]); };
    const auto index = [&](int slot) {
        return static_cast<size_t>(std::find(shown.begin(), shown.end(), slot) - shown.begin());
    };
    if (shown.empty() || index(62) >= shown.size() || index(187) + 1 >= shown.size()) {
        std::fprintf(stderr, "held clip: a picture of the stretch was not shown\n");
        return 1;
    }
    double err = 0, worst = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const double e = std::fabs(ms(i) - (shown[i] - shown[0]) * 40.0);
        err += e;
        worst = std::max(worst, e);
    }
    const size_t after = index(187) + 1;
    std::printf(
        "\nheld clip: shown  first_to_last_picture_s (expected %.2f)  held_stretch_s (expected %.2f)"
        "  mean_abs_error_ms  worst_error_ms\n",
        (shown.back() - shown.front()) * 0.04, (shown[after] - 62) * 0.04);
    std::printf("           %5zu  %38.2f  %30.2f  %17.2f  %14.2f\n", shown.size(),
                ms(shown.size() - 1) / 1000, (ms(after) - ms(index(62))) / 1000,
                err / static_cast<double>(shown.size()), worst);
    return 0;
}
