#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "../camera/JpegTestUtil.h"
#include "../camera/QuadrantCheck.h"
#include "fixtures/MediaClips.h"
#include "fixtures/Process.h"
#include "fixtures/TestPattern.h"
#include "fixtures/Wait.h"
#include "player/RecordPlayer.h"

namespace {

namespace fs = std::filesystem;
using namespace ztx::fixtures;
using Clock = std::chrono::steady_clock;

// Collects delivered pictures: arrival times and the frame number of the clip's marker.
struct Sink {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Clock::time_point> times;
    std::vector<int> frames;
    bool yuv = true;
    void* extra = nullptr;  // a test's own record

    static int OnFrame(void*, void* user, unsigned char* data, int w, int h) {
        auto* s = static_cast<Sink*>(user);
        int x = 0, y = 0;
        QuadrantCentre(Quadrant::kTopLeft, w, h, &x, &y);
        const int luma =
            s->yuv ? PixelFromI420(data, w, h, x, y).y : PixelFromBottomUpBgr(data, w, h, x, y).g;
        std::lock_guard<std::mutex> lock(s->m);
        s->times.push_back(Clock::now());
        s->frames.push_back(FrameFromMarkerLuma(luma));
        s->cv.notify_all();
        return 0;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m);
        return frames.size();
    }
    bool WaitCount(size_t n, int ms = kDeadlineMs) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return frames.size() >= n; });
    }
    int Last() {
        std::lock_guard<std::mutex> lock(m);
        return frames.empty() ? -1 : frames.back();
    }
    // The count once no picture has come for half a second: what a pause leaves on screen. (A
    // paused player sends nothing, so there is no event to wait for but the quiet.)
    size_t Settled() {
        size_t n = Count();
        while (WaitCount(n + 1, 500)) {
            n = Count();
        }
        return n;
    }
    // Whether a picture with this marker came at position `from` or later.
    bool SeenSince(size_t from, int marker) {
        std::lock_guard<std::mutex> lock(m);
        return std::find(frames.begin() + static_cast<std::ptrdiff_t>(std::min(from, frames.size())),
                         frames.end(), marker) != frames.end();
    }
    int At(size_t i) {
        std::lock_guard<std::mutex> lock(m);
        return i < frames.size() ? frames[i] : -1;
    }
};

std::string Clip(double seconds, int fps = 25) {
    ClipOptions opts;
    opts.seconds = seconds;
    opts.fps = fps;
    opts.keyInterval = 25;
    return MakeClip(opts);
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clip = Clip(8.0);
        ASSERT_FALSE(clip.empty());
        player.SetVideoBufCallBack(&Sink::OnFrame, &sink);
    }
    void TearDown() override {
        player.Stop();
        player.SetVideoBufCallBack(nullptr, nullptr);
    }
    std::string clip;
    Sink sink;
    CRecordPlayer player;
};

TEST_F(PlayerTest, SpeedLevelsGiveTheirTicksPerFrame) {
    ASSERT_EQ(player.PlayFile(clip, true), 0);
    EXPECT_EQ(player.PlayFile(clip, true), -1);
    EXPECT_EQ(player.GetFrameInterval(), 40);
    const std::pair<int, int> table[] = {{0, 20},   {1, 320}, {2, 160}, {3, 80},  {4, 40}, {100, 20},
                                         {101, 10}, {102, 5}, {103, 2}, {104, 2}, {55, 2}};
    for (auto [level, ticks] : table) {
        EXPECT_EQ(player.SetSpeedLevel(level), 0);
        EXPECT_EQ(player.GetTicksPerFrame(), ticks) << level;
    }
    player.Stop();
    EXPECT_EQ(player.SetSpeedLevel(0), -1);

    // A fast file keeps its own interval (it plays in real time, not at 25 pictures a second).
    const std::string fast = Clip(0.5, 200);
    ASSERT_FALSE(fast.empty());
    ASSERT_EQ(player.PlayFile(fast, true), 0);
    EXPECT_EQ(player.GetFrameInterval(), 5);
}

// The frame numbers of the pictures shown, from their markers (frame modulo 100), taken as
// strictly rising: a repeated marker or a jump of 100 pictures or more fails the order check.
std::vector<int> FrameNumbers(const std::vector<int>& markers) {
    std::vector<int> frames;
    for (int m : markers) {
        const int prev = frames.empty() ? -1 : frames.back();
        const int step = frames.empty() ? m + 1 : ((m - prev % 100) % 100 + 100) % 100;
        frames.push_back(prev + (step == 0 ? 100 : step));
    }
    return frames;
}

// What the audio callback saw: when each block came and how many samples came before it.
struct SoundTimes {
    std::mutex m;
    std::vector<std::pair<Clock::time_point, int64_t>> blocks;
    int64_t samples = 0;
    static int OnAudio(void*, void* user, unsigned short*, int count) {
        auto* s = static_cast<SoundTimes*>(user);
        std::lock_guard lock(s->m);
        s->blocks.emplace_back(Clock::now(), s->samples);
        s->samples += count;
        return 0;
    }
};

// Files of 30, 60 and 120 slots a second at normal, faster and slower speed: every picture comes
// in order at its slot, from the first to the last, passed over only when the machine fell
// behind (up to the share the table allows on a busy machine, none on a quiet one); no picture
// and no sound comes before its time at that speed, and all of the sound comes.
TEST_F(PlayerTest, EveryRatePlaysItsSlotsInTime) {
    struct Case {
        int fps;
        int level;
        double speed;
        int skipPercent;  // allowed on a busy machine
    };
    const Case cases[] = {
        {30, 0, 1.0, 10}, {60, 0, 1.0, 20}, {120, 0, 1.0, 30}, {30, 101, 2.0, 20}, {60, 4, 0.5, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps, level " + std::to_string(c.level));
        ClipOptions opts;
        opts.seconds = 2.0;
        opts.fps = c.fps;
        opts.keyInterval = c.fps;
        opts.audio = ClipOptions::Audio::kPcmu;
        const std::string path = MakeClip(opts);
        ASSERT_FALSE(path.empty());
        Sink pictures;
        SoundTimes sound;
        player.SetVideoBufCallBack(&Sink::OnFrame, &pictures);
        player.SetAudioBufCallBack(&SoundTimes::OnAudio, &sound);
        ASSERT_EQ(player.PlayFile(path, true), 0);
        ASSERT_EQ(player.SetSpeedLevel(c.level), 0);
        ASSERT_TRUE(WaitFor([&] { return player.IsPlayFinish(); }));
        const int64_t skipped = player.GetSkippedCount();
        player.Stop();
        player.SetVideoBufCallBack(nullptr, nullptr);
        player.SetAudioBufCallBack(nullptr, nullptr);

        const int total = c.fps * 2;
        const std::vector<int> frames = FrameNumbers(pictures.frames);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front(), 0);
        EXPECT_EQ(frames.back(), total - 1);
        EXPECT_EQ(static_cast<int64_t>(frames.size()) + skipped, total);  // each one shown or passed over
        EXPECT_LE(skipped * 100, int64_t{total} * c.skipPercent);
        // Lower bounds only (a busy machine plays late, never early), one slot of slack for the
        // first picture's own call.
        const double slotMs = 1000.0 / (c.fps * c.speed);
        const auto sinceFirst = [&](Clock::time_point t) {
            return std::chrono::duration<double, std::milli>(t - pictures.times.front()).count();
        };
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_GE(sinceFirst(pictures.times[i]), frames[i] * slotMs - slotMs) << "picture " << frames[i];
        }
        std::lock_guard lock(sound.m);
        EXPECT_NEAR(sound.samples, 16000, 1024);
        for (const auto& [at, before] : sound.blocks) {
            ASSERT_GE(sinceFirst(at), before / 8.0 / c.speed - slotMs) << "sound at sample " << before;
        }
    }
}

// Every picture comes once and in order, before and after a speed change, or is passed over
// because the machine fell behind and counted so (how evenly they are paced is measured by
// bench_player_pacing, not here).
TEST_F(PlayerTest, PlaysEveryFrameInOrderAcrossSpeedChanges) {
    ASSERT_EQ(player.PlayFile(clip, true), 0);
    ASSERT_TRUE(sink.WaitCount(12));
    player.SetSpeedLevel(101);
    const size_t at = sink.Count();
    ASSERT_TRUE(sink.WaitCount(at + 12));
    ASSERT_EQ(player.Pause(), 0);
    const size_t n = sink.Settled();
    int64_t missing = 0;
    for (size_t i = 1; i < n; ++i) {
        const int step = (sink.At(i) - sink.At(i - 1) + 100) % 100;
        ASSERT_GE(step, 1) << "picture " << i << " again or out of order";
        missing += step - 1;
    }
    // Those passed over after the last one shown, before the pause, are counted as well.
    EXPECT_LE(missing, player.GetSkippedCount()) << "a picture lost without being passed over";
}

TEST_F(PlayerTest, PauseStopsFramesAndStepsLandExactlyAtOnce) {
    ASSERT_EQ(player.PlayFile(clip, true), 0);
    EXPECT_EQ(player.NextStep(1, false), -1);  // only while paused
    ASSERT_TRUE(sink.WaitCount(10));
    ASSERT_EQ(player.Pause(), 0);
    const size_t paused = sink.Settled();
    const int shown = sink.Last();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // nothing may come
    EXPECT_EQ(sink.Count(), paused);

    ASSERT_EQ(player.NextStep(1, false), 0);
    ASSERT_TRUE(sink.WaitCount(paused + 1));
    EXPECT_EQ(sink.At(paused), (shown + 1) % 100);

    const size_t before = sink.Settled();
    ASSERT_EQ(player.LastStep(3, false), 0);
    ASSERT_TRUE(sink.WaitCount(before + 1));
    EXPECT_EQ(sink.At(before), (shown + 1 - 3 + 100) % 100);
}

TEST_F(PlayerTest, PacingTickerSleepsUnlessAFilePlaysUnpaused) {
    // Nothing plays yet: the 2 ms ticker is asleep, not idling on every tick.
    ASSERT_TRUE(WaitFor([&] { return player.IsTickerIdle(); }));
    ASSERT_EQ(player.PlayFile(clip, true), 0);
    const uint64_t atPlay = player.GetPacingTicks();
    ASSERT_TRUE(sink.WaitCount(5));
    EXPECT_GT(player.GetPacingTicks(), atPlay);  // the pictures came on its ticks

    ASSERT_EQ(player.Pause(), 0);
    EXPECT_TRUE(WaitFor([&] { return player.IsTickerIdle(); }));
    const size_t paused = sink.Settled();
    ASSERT_EQ(player.Resume(), 0);
    EXPECT_TRUE(sink.WaitCount(paused + 5));

    ASSERT_EQ(player.Stop(), 0);
    EXPECT_TRUE(WaitFor([&] { return player.IsTickerIdle(); }));
    // A new file wakes it again.
    const size_t stopped = sink.Count();
    ASSERT_EQ(player.PlayFile(clip, true), 0);
    EXPECT_TRUE(sink.WaitCount(stopped + 5));
}

TEST_F(PlayerTest, SeekLandsAndTheEndIsReported) {
    ASSERT_EQ(player.PlayFile(clip, true), 0);
    EXPECT_EQ(player.GetDuration(), 8);
    ASSERT_TRUE(sink.WaitCount(3));
    const size_t beforeSeek = sink.Count();
    ASSERT_EQ(player.SeekTime(5), 0);
    // The next pictures come from the key frame at 5 s (frame 125, marker 25).
    EXPECT_TRUE(WaitFor([&] { return sink.SeenSince(beforeSeek, 25); })) << sink.Last();
    EXPECT_GE(player.GetCurrTime(), 5);
    player.SetSpeedLevel(104);
    ztx::fixtures::WaitFor([&] { return player.IsPlayFinish(); });
    EXPECT_TRUE(player.IsPlayFinish());
    player.Stop();
    EXPECT_FALSE(player.IsPlayFinish());
    EXPECT_EQ(player.GetCurrTime(), -1);
}

std::string HeldClip(ClipOptions::Audio audio = ClipOptions::Audio::kNone) {
    return MakeClip(HeldStretchClip(audio));
}

// The slots of the held clip's pictures, in order (a picture's marker is its slot % 100).
std::vector<int> HeldClipSlots() {
    std::vector<int> slots;
    for (int slot = 0; slot < 250; ++slot) {
        if (slot < 50 || slot >= 200 || slot % 25 == 12) {
            slots.push_back(slot);
        }
    }
    return slots;
}

// The held clip's slots of the pictures shown, matched in order: each picture comes at most
// once, after the one before it; -1 ends the list where one came out of order.
std::vector<int> ShownHeldSlots(const std::vector<int>& markers) {
    const std::vector<int> slots = HeldClipSlots();
    std::vector<int> shown;
    size_t next = 0;
    for (int marker : markers) {
        while (next < slots.size() && slots[next] % 100 != marker) {
            ++next;
        }
        if (next == slots.size()) {
            shown.push_back(-1);
            break;
        }
        shown.push_back(slots[next++]);
    }
    return shown;
}

// The held stretch takes its time on screen: each picture waits for its own slot, so the six
// pictures between 2.48 s and 8 s stand for 5.5 s, not for six frame intervals; every picture
// comes once, in order, at its own position (or, on a machine too busy to keep up, is passed
// over), and the end comes at the file's length.
TEST_F(PlayerTest, AHeldStretchPlaysInRealTime) {
    const std::string held = HeldClip();
    ASSERT_FALSE(held.empty());
    std::vector<int> positions;
    player.SetVideoBufCallBack(
        [](void* src, void* user, unsigned char* data, int w, int h) {
            // The position the time display reads while this picture is on screen.
            static_cast<std::vector<int>*>(static_cast<Sink*>(user)->extra)
                ->push_back(static_cast<CRecordPlayer*>(src)->GetCurrTime());
            return Sink::OnFrame(src, user, data, w, h);
        },
        &sink);
    sink.extra = &positions;
    ASSERT_EQ(player.PlayFile(held, true), 0);
    EXPECT_EQ(player.GetDuration(), 10);
    ASSERT_TRUE(WaitFor([&] { return player.IsPlayFinish(); }));
    EXPECT_EQ(player.GetCurrTime(), 9);
    const int64_t skipped = player.GetSkippedCount();
    player.Stop();
    player.SetVideoBufCallBack(nullptr, nullptr);

    const std::vector<int> shown = ShownHeldSlots(sink.frames);
    ASSERT_FALSE(shown.empty());
    ASSERT_NE(shown.back(), -1) << "a picture out of order";
    EXPECT_EQ(shown.back(), 249);
    EXPECT_EQ(static_cast<int64_t>(shown.size()) + skipped, static_cast<int64_t>(HeldClipSlots().size()));
    // Position at each picture of the stretch: its slot's whole second (slots 62..187 lie at
    // 2.48 s .. 7.48 s); none of them is passed over, the next picture being a second away.
    const auto at = [&](int slot) {
        return static_cast<size_t>(std::find(shown.begin(), shown.end(), slot) - shown.begin());
    };
    std::vector<int> stretch;
    for (int slot : {62, 87, 112, 137, 162, 187}) {
        ASSERT_LT(at(slot), shown.size()) << "slot " << slot;
        stretch.push_back(positions[at(slot)]);
    }
    EXPECT_EQ(stretch, (std::vector<int>{2, 3, 4, 5, 6, 7}));
    // A lower bound only (a busy machine plays slower, never faster): from the picture at 2.48 s
    // to the next after the stretch (8 s) is 5.52 s of the file; played a frame interval a
    // picture it took 0.28 s.
    const size_t after = at(187) + 1;
    ASSERT_LT(after, shown.size());
    const auto stretchTime = sink.times[after] - sink.times[at(62)];
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(stretchTime).count(),
              (shown[after] - 62) * 40 / 2);
}

// A display slower than the file: the clock does not wait for it. A picture whose successor is
// due already is passed over, the held stretch's pictures (whose successors are a second away)
// all show however late, and so does the last one.
TEST_F(PlayerTest, ASlowDisplayPassesOverPicturesPastTheirTime) {
    const std::string held = HeldClip();
    ASSERT_FALSE(held.empty());
    player.SetVideoBufCallBack(
        [](void* src, void* user, unsigned char* data, int w, int h) {
            const int r = Sink::OnFrame(src, user, data, w, h);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));  // longer than a slot
            return r;
        },
        &sink);
    ASSERT_EQ(player.PlayFile(held, true), 0);
    ASSERT_TRUE(WaitFor([&] { return player.IsPlayFinish(); }));
    const int64_t skipped = player.GetSkippedCount();
    player.Stop();
    player.SetVideoBufCallBack(nullptr, nullptr);

    const std::vector<int> shown = ShownHeldSlots(sink.frames);
    ASSERT_FALSE(shown.empty());
    ASSERT_NE(shown.back(), -1) << "a picture out of order";
    EXPECT_GT(skipped, 0);
    EXPECT_EQ(static_cast<int64_t>(shown.size()) + skipped, static_cast<int64_t>(HeldClipSlots().size()));
    for (int slot : {62, 87, 112, 137, 162, 187, 249}) {
        EXPECT_NE(std::find(shown.begin(), shown.end(), slot), shown.end()) << "slot " << slot;
    }
}

// A time sought inside a held stretch shows the picture on screen at that time and reads as that
// time; a step in frames goes to the next or previous picture however far it lies, a step in
// seconds moves the position by its time.
TEST_F(PlayerTest, SeekAndStepsInAHeldStretch) {
    const std::string held = HeldClip();
    ASSERT_FALSE(held.empty());
    ASSERT_EQ(player.PlayFile(held, true), 0);
    ASSERT_TRUE(sink.WaitCount(3));
    ASSERT_EQ(player.Pause(), 0);
    sink.Settled();
    struct Step {
        const char* what;
        int marker;   // the picture shown
        int seconds;  // the position
    };
    const auto expect = [&](const Step& s, auto request) {
        SCOPED_TRACE(s.what);
        const size_t n = sink.Settled();
        ASSERT_EQ(request(), 0);
        ASSERT_TRUE(sink.WaitCount(n + 1));
        EXPECT_EQ(sink.At(n), s.marker);
        EXPECT_EQ(player.GetCurrTime(), s.seconds);
        EXPECT_EQ(sink.Settled(), n + 1);  // paused: nothing more comes
    };
    expect({"seek to 5 s: the picture of 4.48 s", 12, 5}, [&] { return player.SeekTime(5); });
    expect({"next frame: 5.48 s", 37, 5}, [&] { return player.NextStep(1, false); });
    expect({"previous frame: 4.48 s", 12, 4}, [&] { return player.LastStep(1, false); });
    expect({"previous frame: 3.48 s", 87, 3}, [&] { return player.LastStep(1, false); });
    expect({"two frames back: 1.96 s", 49, 1}, [&] { return player.LastStep(2, false); });
    expect({"one second on: 2.96 s shows 2.48 s", 62, 2}, [&] { return player.NextStep(1, true); });
    expect({"three frames on: 5.48 s", 37, 5}, [&] { return player.NextStep(3, false); });
    expect({"seek to 9 s", 25, 9}, [&] { return player.SeekTime(9); });
}

// The sound of a held stretch comes while the stretch plays, not all at once with the picture
// before it (the playback device keeps only a short queue and drops the rest).
TEST_F(PlayerTest, TheSoundOfAHeldStretchComesInItsTime) {
    const std::string held = HeldClip(ClipOptions::Audio::kPcmu);
    ASSERT_FALSE(held.empty());
    struct SoundLog {
        std::mutex m;
        CRecordPlayer* player = nullptr;
        int64_t samples = 0;
        int64_t aheadMax = 0;  // samples handed on beyond the end of the second the position reads
    } sound;
    sound.player = &player;
    player.SetAudioBufCallBack(
        [](void*, void* user, unsigned short*, int count) {
            auto* s = static_cast<SoundLog*>(user);
            std::lock_guard lock(s->m);
            const int64_t end = (s->player->GetCurrTime() + 1) * 8000;
            s->aheadMax = std::max(s->aheadMax, s->samples - end);
            s->samples += count;
            return 0;
        },
        &sound);
    ASSERT_EQ(player.PlayFile(held, true), 0);
    ASSERT_TRUE(WaitFor([&] { return player.IsPlayFinish(); }));
    player.Stop();
    player.SetAudioBufCallBack(nullptr, nullptr);
    std::lock_guard lock(sound.m);
    EXPECT_NEAR(sound.samples, 80000, 1024);  // all of it
    EXPECT_LE(sound.aheadMax, 0);
}

// The samples ffmpeg decodes from a file's sound, at 8000 Hz mono.
int64_t FileSoundSamples(const std::string& clip) {
    const std::string pcm = MakeTempDir("player_sound") + "/sound.s16";
    if (RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", clip, "-map", "0:a", "-f", "s16le",
                    "-ac", "1", "-ar", "8000", pcm}) != 0) {
        return -1;
    }
    return static_cast<int64_t>(fs::file_size(pcm) / 2);
}

// A sound device as the playback window's: it plays 8000 samples a second, holds at most 80 ms
// and refuses what finds it full (the callback returns -n); it stalls once for 100 ms, as a sound
// server starved by a busy machine does, and does not make that time up. It plays by the clock
// at each call, so a late call finds it emptier, never fuller. A player starved itself falls
// behind that clock as well, for good (the device plays no faster to catch up): the stall leaves
// most of the half second the player keeps late sound for to a loaded machine.
struct StallingDevice {
    std::mutex m;
    bool stalls = true;
    Clock::time_point last{}, stallFrom{}, stallTo{};
    double queued = 0;
    int64_t taken = 0;
    int64_t refused = 0;

    static int OnAudio(void*, void* user, unsigned short*, int count) {
        auto* d = static_cast<StallingDevice*>(user);
        std::lock_guard lock(d->m);
        const Clock::time_point now = Clock::now();
        if (d->last == Clock::time_point{}) {
            d->last = now;
            d->stallFrom = now + std::chrono::seconds(1);
            d->stallTo = d->stalls ? d->stallFrom + std::chrono::milliseconds(100) : d->stallFrom;
        }
        const auto stalled =
            std::max(Clock::duration::zero(), std::min(now, d->stallTo) - std::max(d->last, d->stallFrom));
        const double played = std::chrono::duration<double>(now - d->last - stalled).count() * 8000;
        d->queued = std::max(0.0, d->queued - played);
        d->last = now;
        const int room = std::max(0, 640 - static_cast<int>(std::ceil(d->queued)));
        const int n = std::min(count, room);
        d->queued += n;
        d->taken += n;
        d->refused += count - n;
        return n - count;
    }
};

// Sound that finds the device full is offered again, not lost: each rate plays the whole sound
// its file holds, through a device that stalled on the way.
TEST_F(PlayerTest, ADeviceThatStalledStillGetsTheWholeSound) {
    struct Case {
        int fps;
        ClipOptions::Audio audio;
    };
    // AAC: FAAD2's first frame, which it reports as empty, is played too, and so is the encoder's
    // priming frame, written before the first picture.
    for (const Case& c : {Case{1, ClipOptions::Audio::kPcmu}, Case{25, ClipOptions::Audio::kPcmu},
                          Case{120, ClipOptions::Audio::kPcmu}, Case{1, ClipOptions::Audio::kAac},
                          Case{25, ClipOptions::Audio::kAac}, Case{120, ClipOptions::Audio::kAac}}) {
        const bool aac = c.audio == ClipOptions::Audio::kAac;
        SCOPED_TRACE(std::to_string(c.fps) + " fps" + (aac ? " AAC" : " G.711"));
        ClipOptions opts;
        opts.width = 160;
        opts.height = 96;
        opts.seconds = 4.0;
        opts.fps = c.fps;
        opts.keyInterval = c.fps;
        opts.audio = c.audio;
        const std::string path = MakeClip(opts);
        ASSERT_FALSE(path.empty());
        const int64_t fileSamples = FileSoundSamples(path);
        ASSERT_EQ(fileSamples, aac ? 33792 : 32000);  // AAC: the priming frame and the last one's padding
        StallingDevice device;
        player.SetAudioBufCallBack(&StallingDevice::OnAudio, &device);
        ASSERT_EQ(player.PlayFile(path, true), 0);
        ASSERT_TRUE(WaitFor([&] { return player.IsPlayFinish(); }));
        EXPECT_EQ(0, player.GetLostSoundSamples());
        player.Stop();
        player.SetAudioBufCallBack(nullptr, nullptr);
        std::lock_guard lock(device.m);
        EXPECT_GT(device.refused, 0) << "the device never stalled";
        EXPECT_NEAR(device.taken, fileSamples, 160);  // all of it, within a 20 ms piece
    }
}

// A device that takes nothing at all does not hold the pictures back: the file plays to its
// end, and the sound is let go once it is half a second behind.
TEST_F(PlayerTest, ADeviceThatTakesNothingDoesNotHoldThePicturesBack) {
    ClipOptions opts;
    opts.seconds = 4.0;
    opts.audio = ClipOptions::Audio::kPcmu;
    const std::string path = MakeClip(opts);
    ASSERT_FALSE(path.empty());
    player.SetAudioBufCallBack([](void*, void*, unsigned short*, int count) { return -count; }, nullptr);
    ASSERT_EQ(player.PlayFile(path, true), 0);
    ASSERT_TRUE(WaitFor([&] { return player.IsPlayFinish(); }));
    const int64_t lost = player.GetLostSoundSamples();
    const int64_t skipped = player.GetSkippedCount();
    player.Stop();
    player.SetAudioBufCallBack(nullptr, nullptr);
    EXPECT_EQ(static_cast<int64_t>(FrameNumbers(sink.frames).size()) + skipped, 100);
    EXPECT_NEAR(lost, 32000, 160);
}

// A copy of the clip whose main header frame count and video stream length read 0xFFFFFFFF.
std::string DamagedHeaderCopy(const std::string& clip) {
    const std::string path = MakeTempDir("player_damaged") + "/damaged.avi";
    fs::copy_file(clip, path);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string head(4096, '\0');
    f.read(head.data(), static_cast<std::streamsize>(head.size()));
    f.clear();
    const char ones[4] = {'\xFF', '\xFF', '\xFF', '\xFF'};
    f.seekp(48);  // avih dwTotalFrames
    f.write(ones, 4);
    size_t strh = head.find("strh");
    while (strh != std::string::npos && head.compare(strh + 8, 4, "vids") != 0) {
        strh = head.find("strh", strh + 4);
    }
    if (strh == std::string::npos) {
        return {};
    }
    f.seekp(static_cast<std::streamoff>(strh + 8 + 32));  // strh dwLength
    f.write(ones, 4);
    return path;
}

TEST_F(PlayerTest, DurationComesFromWhatTheFileHolds) {
    const std::string damaged = DamagedHeaderCopy(Clip(4.0));
    ASSERT_FALSE(damaged.empty());
    ASSERT_EQ(player.PlayFile(damaged, true), 0);
    EXPECT_GE(player.GetDuration(), 3);
    EXPECT_LE(player.GetDuration(), 4);
    player.SetSpeedLevel(104);
    EXPECT_TRUE(ztx::fixtures::WaitFor([&] { return player.IsPlayFinish(); }));
}

TEST_F(PlayerTest, SnapshotIsUprightAndMakesItsFolders) {
    const std::string root = MakeTempDir("player_snap");
    for (bool yuv : {true, false}) {
        SCOPED_TRACE(yuv ? "yuv" : "bgr");
        sink.yuv = yuv;
        fs::remove_all(fs::path(root) / "ZTX");
        ASSERT_EQ(player.PlayFile(clip, yuv), 0);
        ASSERT_TRUE(sink.WaitCount(sink.Count() + 2));
        ASSERT_EQ(player.SetSaveDir(root), 0);
        ASSERT_EQ(player.SaveImage(), 0);
        ASSERT_TRUE(sink.WaitCount(sink.Count() + 3));
        player.Stop();
        const fs::path dir = fs::path(root) / "ZTX" / "PLAY-IMAGE-MANUAL";
        ASSERT_TRUE(fs::is_directory(dir));
        std::string jpg;
        for (const auto& e : fs::directory_iterator(dir)) {
            jpg = e.path().string();
        }
        ASSERT_FALSE(jpg.empty());
        int w = 0, h = 0;
        const auto rgb = DecodeJpeg(jpg, &w, &h);
        ASSERT_EQ(w, 642);
        ASSERT_EQ(h, 362);
        ExpectColourQuadrants(rgb, w, h);
    }
    player.SetSaveDir(root + "/missing");
    EXPECT_EQ(player.SaveImage(), -1);
}

}  // namespace
