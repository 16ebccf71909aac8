// The writer keeps a recording on its source's real time whatever the stamps do: streams made
// from a flash-and-tone clip, their stamps spoilt as cameras and FFmpeg's RTSP reader spoil them,
// written through the real writer with splits at key frames, then read back as a player does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "AviProbe.h"
#include "WriterSource.h"
#include "fixtures/AviTimeline.h"
#include "fixtures/MediaClips.h"
#include "fixtures/Process.h"
#include "fixtures/WriterClip.h"
#include "media/DecodeStamps.h"
#include "media/FFMpegContext.h"

using namespace ztx::fixtures;

namespace {
// A packet as the source sent it: when (its real time, seconds) and with which stamp.
struct Timing {
    double real = 0;
    double stamp = 0;
    bool lost = false;  // it never comes
};

constexpr double kNever = 1e9;

struct Case {
    const char* name;
    ClipOptions::Audio audio;
    int bframes;
    // From a packet's time in the clip (seconds) to its real time and stamp.
    std::function<Timing(double)> video;
    std::function<Timing(double)> sound;
    double splitEvery;      // seconds between splits (at the next key frame)
    double soundRightFrom;  // real time from which the sound's stamps agree with the pictures'
    double packet;          // one sound packet (seconds)
    int fps = 25;
    const char* keep = "";              // the pictures the clip keeps (an ffmpeg select expression)
    bool firstUnstamped = false;        // the first picture comes without a stamp (FFmpeg's RTSP reader)
    double seconds = 10;                // of the clip
    std::vector<double> requests = {};  // real times of splits asked for besides the timed ones
    double soundStopsAt = kNever;       // no sound comes from here on (a sender that died)
    double soundLeftOutBefore = 0;      // sound of files finished before it came may be missing
    // Each picture reaches the writer when the next one comes, as the reader passes a picture on
    // once it is known whole; the last one at the end.
    bool picturesWithTheNext = false;
};

Timing Plain(double t) {
    return {t, t};
}

std::function<Timing(double)> Gap(double at, double length) {
    return [=](double t) {
        const double real = t >= at ? t + length : t;
        return Timing{real, real};
    };
}

std::function<Timing(double)> StampsBack(double at, double by) {
    return [=](double t) { return Timing{t, t >= at ? t - by : t}; };
}

std::function<Timing(double)> StampsOff(double before, double by) {
    return [=](double t) { return Timing{t, t < before ? t + by : t}; };
}

// The sound held up from `from` (a starved sender or reader) and let through at `until` in a burst,
// its stamps right: it goes in at its place, not as silence.
std::function<Timing(double)> SoundLate(double from, double until) {
    return [=](double t) { return Timing{t >= from && t < until ? until : t, t}; };
}

// The same hold over a stream spoilt otherwise: what `sound` sends from `from` on comes at `until`.
std::function<Timing(double)> HeldBack(std::function<Timing(double)> sound, double from, double until) {
    return [=](double t) {
        Timing tm = sound(t);
        tm.real = tm.real >= from && tm.real < until ? until : tm.real;
        return tm;
    };
}

// The sound lost between `from` and `until` while the pictures go on: the file keeps that stretch
// as silence, and the sound after it at its place.
std::function<Timing(double)> SoundLost(double from, double until) {
    return [=](double t) { return Timing{t, t, t >= from && t < until}; };
}

// The pictures held up from `from` to `until` (a starved reader of their stream) while the sound
// goes on: the sound of that stretch comes before them, all at once.
std::function<Timing(double)> PicturesHeldBack(double from, double until) {
    return [=](double t) { return Timing{t >= from && t < until ? from - 0.001 : t, t}; };
}

// The pictures held up from 1.5 s to 7.5 s (a sender or link that lets them through late, all at
// once) while the sound from 3 s to 4.5 s is lost: the sound's stamps leap while the pictures
// stand still, as when its clock is set anew, but the leap is time: the sound after it stays at
// its place.
Timing PicturesHeldBackOverASoundLoss(double t) {
    Timing tm = PicturesHeldBack(1.5, 7.5)(t);
    tm.lost = t >= 3 && t < 4.5;
    return tm;
}

// The sound comes `by` seconds after its pictures (before them when negative).
std::function<Timing(double)> Arriving(std::function<Timing(double)> sound, double by) {
    return [=](double t) {
        Timing tm = sound(t);
        tm.real += by;
        return tm;
    };
}

// The pictures' stamps, behind the sound's until a sender report re-syncs them, leap ahead: the
// file keeps the leap as time, and the sound stays with its pictures.
Timing PicturesLeap(double t) {
    return t < 3.3 ? Timing{t, t - 0.3} : Timing{t + 0.3, t};
}

// The pictures' stamps ahead until a sender report re-syncs them alone at 0.7 s, then the camera's
// clock set back 1.65 s at 1.3 s, the sound 0.42 s late: the sound that waited for a move of its
// own at the re-sync gets the set-back's.
Timing PicturesResyncThenClockBack(double t) {
    return {t, t + (t < 0.7 ? 0.34 : 0) - (t >= 1.3 ? 1.65 : 0)};
}

// The pictures' stamps behind until a sender report at 3.06 s (the leap kept as time), the camera's
// clock set back 2.95 s at 2.85 s and a split at the next key frame: the sound held ahead of the
// pictures at the set-back stays within the first file's pictures.
Timing PicturesBehindThenClockBack(double t) {
    const double back = t >= 2.85 ? 2.95 : 0;
    return t < 3.06 ? Timing{t, t - 0.43 - back} : Timing{t + 0.43, t - back};
}

// The sound's stamps ahead by 0.15 s until a sender report re-syncs them at 4.2 s, then the
// camera's clock set back 3 s at 4.43 s, the sound 0.54 s late: the re-sync comes between the
// pictures' move and the sound's own, and the sound still gets the pictures' move.
std::function<Timing(double)> SoundResyncThenClockBack() {
    return Arriving([](double t) { return Timing{t, t + (t < 4.2 ? 0.15 : 0) - (t >= 4.43 ? 3 : 0)}; }, 0.54);
}

struct Written {
    std::string path;
    std::vector<double> pictures;  // the real times of its pictures, in display order
    std::vector<double> decoding;  // where each sits in decoding order (real times, as sent)
    int seconds = 0;
};

// One file's checks: it decodes cleanly; every picture within a slot of its real time since the
// file's first; its name is its span; flashes and tones together once the sound's stamps are
// right; its sound never longer than its pictures by more than a packet.
void CheckFile(const Case& c, const Written& w) {
    SCOPED_TRACE(w.path);
    const std::string log = w.path + ".decode";
    RunProgram({"ffmpeg", "-v", "error", "-i", w.path, "-fps_mode", "passthrough", "-f", "null", "-"}, log);
    std::string errors = ReadFile(log);
    {
        // What ffmpeg's null muxer says of the stamps it guessed (an AVI carries no presentation
        // stamps for B-frames, nor exact ones for AAC) is no decoding error.
        std::string kept;
        std::istringstream in(errors);
        for (std::string line; std::getline(in, line);) {
            const bool muxer = line.find("non monotonically increasing dts") != std::string::npos ||
                               line.find("Last message repeated") != std::string::npos;
            kept += muxer ? "" : line + "\n";
        }
        errors = kept;
    }
    EXPECT_EQ("", errors) << "decode errors";
    const AviTimeline t = ReadAviTimeline(w.path);
    ASSERT_EQ(w.pictures.size(), t.pictures.size()) << "pictures lost or added";
    for (size_t i = 0; i < t.pictures.size() && c.bframes == 0; ++i) {
        ASSERT_NEAR(w.pictures[i] - w.pictures[0], t.pictures[i].t - t.pictures[0].t, 0.0101)
            << "picture " << i;
    }
    // With B-frames the file holds each picture at its decoding order's time (two never share a
    // slot: the stream's first decoding stamps crowd).
    const std::vector<double> chunks = AviPictureChunkTimes(w.path);
    ASSERT_EQ(w.decoding.size(), chunks.size()) << "pictures lost or added";
    double floor = -1;
    for (size_t i = 0; i < chunks.size() && c.bframes > 0; ++i) {
        floor = std::max(w.decoding[i] - w.decoding[0], floor + 0.01);
        ASSERT_NEAR(floor, chunks[i] - chunks[0], 0.0101) << "picture " << i << " in decoding order";
    }
    const auto [video, sound] = StreamDurations(w.path);
    SCOPED_TRACE(t.FlashesAndTones() + ", sound " + std::to_string(t.soundSeconds) + " s, pictures " +
                 std::to_string(t.pictures.size()) + ", the last at " + std::to_string(t.pictures.back().t));
    EXPECT_EQ(static_cast<int>(video) + 1, w.seconds) << "video " << video;
    if (c.audio == ClipOptions::Audio::kNone) {
        return;
    }
    EXPECT_LE(t.soundSeconds, video + c.packet) << "sound past its pictures";
    if (w.pictures.front() + video <= c.soundStopsAt) {
        EXPECT_GE(t.soundSeconds, video - c.packet - 0.011) << "its sound cut short";
    }
    // An AAC decoder fades in over its first frames, and its pre-echo can hide a tone's start
    // from the detector: there a tone may go unseen, never one in the wrong place.
    const bool aac = c.audio == ClipOptions::Audio::kAac;
    const double first = w.pictures.front();
    int matched = 0;
    int due = 0;
    for (double f : t.Flashes()) {
        if (first + f < c.soundRightFrom + 0.5 || f + 0.1 > t.soundSeconds || (aac && f < 0.128) ||
            c.sound(first + f).lost || first + f + 0.1 > c.soundStopsAt || first + f < c.soundLeftOutBefore) {
            continue;
        }
        ++due;
        const auto near = std::min_element(t.tones.begin(), t.tones.end(), [&](double a, double b) {
            return std::fabs(a - f) < std::fabs(b - f);
        });
        if (near == t.tones.end() || (aac && std::fabs(*near - f) > 0.2)) {
            EXPECT_TRUE(aac) << "no tone for the flash at " << f;
            continue;
        }
        ++matched;
        EXPECT_NEAR(f, *near, 0.04) << "the tone of the flash at " << f;
    }
    EXPECT_TRUE(due == 0 || matched > 0) << "no tone found";
    // And no tone away from its flash: sound pushed off its pictures shows even where the
    // detector misses tones.
    std::vector<double> flashes;
    for (const AviTimeline::Picture& p : t.pictures) {
        if (p.centre > 128) {
            flashes.push_back(p.t);
        }
    }
    for (double tone : t.tones) {
        if (first + tone < c.soundRightFrom + 0.5 || tone + 0.1 > t.pictures.back().t || flashes.empty()) {
            continue;
        }
        const auto near = std::min_element(flashes.begin(), flashes.end(), [&](double a, double b) {
            return std::fabs(a - tone) < std::fabs(b - tone);
        });
        EXPECT_NEAR(tone, *near, aac ? c.packet : 0.04) << "a tone away from any flash";
    }
}

class RecordClock : public ::testing::TestWithParam<Case> {};

TEST_P(RecordClock, EveryPictureAndItsSoundStayAtTheirRealTime) {
    const Case& c = GetParam();
    ClipOptions opts = WriterFlashToneClip(c.audio, c.seconds, c.fps);
    opts.bframes = c.bframes;
    opts.keep = c.keep;
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    FFMpegContext ctx;
    ASSERT_TRUE(OpenWriterSource(ctx, clip, c.audio != ClipOptions::Audio::kNone));

    struct Item {
        AVPacket* pkt;
        double real;
        double pts;  // when it arrives
    };
    std::vector<Item> items;
    bool unstamped = c.firstUnstamped;
    for (AVPacket* p = av_packet_alloc(); p != nullptr; p = av_packet_alloc()) {
        if (av_read_frame(ctx.pFormatCtx, p) < 0) {
            av_packet_free(&p);
            break;
        }
        const bool isVideo = p->stream_index == ctx.nVideoStreamIndex;
        const AVRational tb = ctx.pFormatCtx->streams[p->stream_index]->time_base;
        const double t = p->pts * av_q2d(tb);
        const Timing tm = isVideo ? c.video(t) : c.sound(t);
        if (!isVideo && (p->stream_index != ctx.nAudioStreamIndex || tm.lost)) {
            av_packet_free(&p);
            continue;
        }
        const int64_t shift = std::llround((tm.stamp - t) / av_q2d(tb));
        p->pts += shift;
        // RTP carries presentation stamps only; the reader derives the decoding order's.
        p->dts = isVideo ? AV_NOPTS_VALUE : p->pts;
        if (isVideo && unstamped) {
            p->pts = AV_NOPTS_VALUE;
            unstamped = false;
        }
        items.push_back({p, tm.real, t});
    }
    // As they arrive: by real time, each stream in its own order (pictures in decoding order come
    // when the latest of them is due).
    double due = -1e9;
    for (Item& it : items) {
        if (it.pkt->stream_index == ctx.nVideoStreamIndex) {
            due = std::max(due, it.real);
            it.pts = due;
        } else {
            it.pts = it.real;
        }
    }
    if (c.picturesWithTheNext) {
        double next = kNever;
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (it->pkt->stream_index == ctx.nVideoStreamIndex) {
                std::swap(it->pts, next);
            }
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.pts < b.pts; });
    CDecodeStamps decode(ctx.pFormatCtx->streams[ctx.nVideoStreamIndex]->codecpar);

    const std::string dir = MakeTempDir(std::string("record_clock_") + c.name);
    std::vector<Written> files;
    const auto start = [&] {
        files.push_back({dir + "/file" + std::to_string(files.size()) + ".avi", {}, {}, 0});
        return FFMpegStartSaveAvi(&ctx, files.back().path.c_str());
    };
    const auto stop = [&] {
        int64_t frames = 0;
        return FFMpegStopSaveAvi(&ctx, &frames, &files.back().seconds);
    };
    ASSERT_EQ(0, start());
    double lastSplit = 0;
    bool started = false;
    size_t request = 0;  // the next split asked for
    // The decoding order's time of each picture, derived as a demuxer derives decoding stamps but
    // from the real times: the smallest of the depth + 1 latest pictures so far.
    const size_t depth = static_cast<size_t>(
        std::max(0, ctx.pFormatCtx->streams[ctx.nVideoStreamIndex]->codecpar->video_delay));
    std::vector<double> latest;  // ascending
    for (const Item& it : items) {
        const bool isVideo = it.pkt->stream_index == ctx.nVideoStreamIndex;
        if (isVideo) {
            decode.Fill(it.pkt);
            latest.insert(std::upper_bound(latest.begin(), latest.end(), it.real), it.real);
            if (latest.size() > depth + 1) {
                latest.erase(latest.begin());
            }
            const bool key = (it.pkt->flags & AV_PKT_FLAG_KEY) != 0;
            const bool asked = request < c.requests.size() && it.real >= c.requests[request];
            if (key && started && (asked || it.real >= lastSplit + c.splitEvery)) {
                lastSplit = it.real;
                request += asked ? 1 : 0;
                FFMpegSetSplitKeyFrame(&ctx, it.pkt);
                ASSERT_EQ(0, stop());
                ASSERT_EQ(0, start());
                FFMpegSetSplitKeyFrame(&ctx, nullptr);
            }
            if (key || started) {
                started = true;
                files.back().pictures.push_back(it.real);
                files.back().decoding.push_back(latest.front());
            }
        }
        std::lock_guard lock(ctx.recordMutex);
        FFMpegWriteRecordPacket(&ctx, it.pkt);
    }
    ASSERT_EQ(0, stop());
    for (Item& it : items) {
        av_packet_free(&it.pkt);
    }
    avformat_close_input(&ctx.pFormatCtx);

    ASSERT_FALSE(files.empty());
    for (Written& w : files) {
        std::sort(w.pictures.begin(), w.pictures.end());  // display order
        CheckFile(c, w);
    }
}

constexpr auto kG711 = ClipOptions::Audio::kPcmu;
constexpr auto kAac = ClipOptions::Audio::kAac;

INSTANTIATE_TEST_SUITE_P(
    Streams, RecordClock,
    ::testing::Values(
        Case{"Steady", kG711, 0, Plain, Plain, 3, 0, 0.05},
        Case{"GapOfATenthG711", kG711, 0, Gap(4.1, 0.1), Gap(4.1, 0.1), 3, 0, 0.05},
        Case{"GapOf8sG711", kG711, 0, Gap(4.1, 8), Gap(4.1, 8), 5, 0, 0.05},
        Case{"GapOf20sAac", kAac, 0, Gap(2.5, 20), Gap(2.5, 20), 4, 0, 0.064},
        Case{"GapOf60sInOneFile", kG711, 0, Gap(4.1, 60), Gap(4.1, 60), 100, 0, 0.05},
        Case{"CameraClockBack", kG711, 0, StampsBack(4.5, 3), StampsBack(4.5, 3), 3, 0, 0.05},
        Case{"CameraClockBackSoundLate", kG711, 0, StampsBack(4.5, 3), Arriving(StampsBack(4.5, 3), 0.4), 100,
             0, 0.05},
        Case{"CameraClockBackSoundLateSplit", kAac, 0, StampsBack(4.5, 3), Arriving(StampsBack(4.5, 3), 0.4),
             3, 0, 0.064},
        Case{"CameraClockBackSoundEarly", kG711, 0, StampsBack(4.9, 3), Arriving(StampsBack(4.9, 3), -0.25),
             100, 0, 0.05},
        Case{"GapOf8sSoundFirst", kG711, 0, Gap(4.9, 8), Arriving(Gap(4.9, 8), -0.25), 100, 0, 0.05},
        Case{"GapOf8sSoundFirstSplit", kAac, 0, Gap(4.9, 8), Arriving(Gap(4.9, 8), -0.25), 5, 0, 0.064},
        Case{"PicturesResyncBack", kG711, 0, StampsOff(3.3, 0.5), Plain, 3, 3.3, 0.05},
        Case{"PicturesResyncAhead", kAac, 0, PicturesLeap, Plain, 3, 3.3, 0.064},
        Case{"SoundResyncBackG711", kG711, 0, Plain, StampsOff(3.3, 0.3), 3, 3.3, 0.05},
        Case{"SoundResyncBackAac", kAac, 0, Plain, StampsOff(3.3, 0.3), 3, 3.3, 0.064},
        Case{"SoundResyncAheadAac", kAac, 0, Plain, StampsOff(3.3, -0.3), 3, 3.3, 0.064},
        Case{"RateRises", kG711, 0, Plain, Plain, 3, 0, 0.05, 30, "gte(n,150)+not(mod(n,2))"},
        Case{"RateRisesInOneFile", kAac, 0, Plain, Plain, 100, 0, 0.064, 30, "gte(n,150)+not(mod(n,2))"},
        Case{"RateFallsInOneFile", kG711, 0, Plain, Plain, 100, 0, 0.05, 30, "lt(n,150)+not(mod(n,2))"},
        Case{"OneFpsThenSixty", kG711, 0, Plain, Plain, 100, 0, 0.05, 60, "gte(n,240)+not(mod(n,60))"},
        Case{"SoundLate7sG711", kG711, 0, Plain, SoundLate(1.5, 8.5), 100, 0, 0.05},
        Case{"SoundLate7sAac", kAac, 0, Plain, SoundLate(1.5, 8.5), 100, 0, 0.064},
        Case{"SoundLate7sOverASplitAac", kAac, 0, Plain, SoundLate(1.5, 8.5), 5, 0, 0.064},
        // Sound held back over several splits: each file waits for its own.
        Case{"SoundLate8sOverThreeSplitsG711", kG711, 0, Plain, SoundLate(1.5, 9.5), 3, 0, 0.05},
        Case{.name = "SoundLate20sOverFourSplitsAac",
             .audio = kAac,
             .bframes = 0,
             .video = Plain,
             .sound = SoundLate(2, 22),
             .splitEvery = 4,
             .soundRightFrom = 0,
             .packet = 0.064,
             .seconds = 24},
        Case{.name = "SoundLate7sSplitAskedSoonAfterATimedOneAac",
             .audio = kAac,
             .bframes = 0,
             .video = Plain,
             .sound = SoundLate(1.5, 8.5),
             .splitEvery = 5,
             .soundRightFrom = 0,
             .packet = 0.064,
             .requests = {6.2}},
        Case{"SoundLate7sIntoAFileOf7sG711", kG711, 0, Plain, SoundLate(0.5, 7.5), 7, 0, 0.05},
        Case{.name = "SoundStopsOverThreeSplitsG711",
             .audio = kG711,
             .bframes = 0,
             .video = Plain,
             .sound = SoundLost(2.5, kNever),
             .splitEvery = 2,
             .soundRightFrom = 0,
             .packet = 0.05,
             .soundStopsAt = 2.5},
        // Sound held back over splits across a camera clock set back within the open file, and
        // across a sender report re-syncing the sound back: each file still takes its own.
        Case{"SoundLate4sOverTwoSplitsCameraClockBackG711", kG711, 0, StampsBack(4.43, 1),
             HeldBack(StampsBack(4.43, 1), 1.5, 5.5), 2, 0, 0.05},
        Case{"SoundLate6sOverTwoSplitsSoundResyncG711", kG711, 0, Plain,
             HeldBack(StampsOff(3.3, 0.45), 0.8, 6.5), 3, 3.3, 0.05},
        Case{"SoundLate6sOverTwoSplitsSoundResyncAac", kAac, 0, Plain,
             HeldBack(StampsOff(3.3, 0.45), 0.8, 6.5), 3, 3.3, 0.064},
        // Sound held back over a stretch without data in both streams comes after the pictures
        // crossed it: that stretch is time, not the sound's clock set anew.
        Case{"SoundLateOverAGapG711", kG711, 0, Gap(4.1, 1.5), HeldBack(Gap(4.1, 1.5), 3.5, 7), 100, 0, 0.05},
        Case{"SoundLateOverAGapSplitAac", kAac, 0, Gap(4.1, 1.5), HeldBack(Gap(4.1, 1.5), 3.5, 7), 3, 0,
             0.064},
        // A split's key frame stamped a few ms before the slot that ends the file before.
        Case{"SoundLate4sOverTwoSplitsKeyFramesEarlyG711", kG711, 0, StampsOff(1.2, 0.003),
             SoundLate(1.5, 5.5), 2, 0, 0.05},
        Case{"SoundLate4sOverTwoSplitsBFramesG711", kG711, 2, Plain, SoundLate(1.5, 5.5), 2, 0, 0.05},
        // More files waiting than are held: the oldest end early, their late sound left out.
        Case{.name = "SoundLate13sOverThirteenSplitsG711",
             .audio = kG711,
             .bframes = 0,
             .video = Plain,
             .sound = SoundLate(1.5, 14.5),
             .splitEvery = 1,
             .soundRightFrom = 0,
             .packet = 0.05,
             .seconds = 16,
             .soundLeftOutBefore = 4},
        // The sound's stamps alone leap or fall back (its sender's clock set anew) while it goes
        // on arriving with its pictures: it stays on them, neither silence nor a shift.
        Case{"SoundStampsLeap100s", kG711, 0, Plain, StampsBack(4.5, -100.4), 100, 0, 0.05},
        Case{"SoundStampsLeap10sSplit", kG711, 0, Plain, StampsBack(4.5, -10.4), 3, 0, 0.05},
        Case{"SoundStampsLeap2s", kG711, 0, Plain, StampsBack(4.5, -2.4), 100, 0, 0.05},
        Case{"SoundStampsLeap2sAac", kAac, 0, Plain, StampsBack(4.5, -2.4), 3, 0, 0.064},
        Case{"SoundStampsLeap2sSoundEarly", kG711, 0, Plain, Arriving(StampsBack(4.5, -2.4), -0.25), 100, 0,
             0.05},
        Case{"SoundStampsLeap10sSoundLateAac", kAac, 0, Plain, Arriving(StampsBack(4.5, -10.4), 0.4), 100, 0,
             0.064},
        // At one picture a second, the sound back from a stretch without data comes before the
        // last picture from before it: that picture is no sign of the sound's clock set anew;
        // the pictures after the sound's own leap are.
        Case{.name = "OneFpsGap20sPicturesWithTheNextG711",
             .audio = kG711,
             .bframes = 0,
             .video = Gap(3.3, 20),
             .sound = Gap(3.3, 20),
             .splitEvery = 100,
             .soundRightFrom = 0,
             .packet = 0.05,
             .keep = "not(mod(n,25))",
             .picturesWithTheNext = true},
        Case{.name = "OneFpsSoundStampsLeap10sSoundEarlyPicturesWithTheNextG711",
             .audio = kG711,
             .bframes = 0,
             .video = Plain,
             .sound = Arriving(StampsBack(3.3, -10.4), -0.3),
             .splitEvery = 100,
             .soundRightFrom = 0,
             .packet = 0.05,
             .keep = "not(mod(n,25))",
             .picturesWithTheNext = true},
        Case{"SoundLost2s", kG711, 0, Plain, SoundLost(4.5, 6.9), 100, 0, 0.05},
        Case{"SoundLost2sSoundEarly", kG711, 0, Plain, Arriving(SoundLost(4.5, 6.9), -0.25), 100, 0, 0.05},
        Case{"PicturesLate7sG711", kG711, 0, Plain, PicturesHeldBack(1.5, 8.5), 100, 0, 0.05},
        Case{"PicturesLate6sOverASoundLossG711", kG711, 0, Plain, PicturesHeldBackOverASoundLoss, 100, 0,
             0.05},
        Case{"PicturesLate6sOverASoundLossSplitAac", kAac, 0, Plain, PicturesHeldBackOverASoundLoss, 3, 0,
             0.064},
        Case{"PicturesResyncThenClockBack", kG711, 0, PicturesResyncThenClockBack,
             Arriving(StampsBack(1.3, 1.65), 0.42), 100, 0.7, 0.05},
        Case{"PicturesBehindThenClockBack", kG711, 0, PicturesBehindThenClockBack,
             Arriving(StampsBack(2.85, 2.95), 0.15), 2.8, 3.5, 0.05},
        Case{"SoundStampsBack2s", kG711, 0, Plain, StampsBack(4.5, 2.4), 100, 0, 0.05},
        Case{"SoundStampsBack10sAac", kAac, 0, Plain, StampsBack(4.5, 10.4), 3, 0, 0.064},
        Case{"BFrames", kG711, 2, Plain, Plain, 3, 0, 0.05},
        Case{"BFramesWithAGap", kAac, 2, Gap(4.1, 5), Gap(4.1, 5), 3, 0, 0.064},
        // Set back while the camera takes a group: B-frames taken before are sent after the
        // first picture taken after.
        Case{"BFramesCameraClockBack", kG711, 2, StampsBack(4.43, 3), StampsBack(4.43, 3), 100, 0, 0.05},
        Case{"BFramesCameraClockBackSplit", kG711, 2, StampsBack(4.43, 3), StampsBack(4.43, 3), 2, 0, 0.05},
        Case{"BFramesCameraClockBackHalfASecond", kG711, 2, StampsOff(3.3, 0.5), Plain, 3, 3.3, 0.05},
        Case{"BFramesCameraClockBackSoundResyncedBefore", kG711, 2, StampsBack(4.43, 3),
             SoundResyncThenClockBack(), 100, 4.2, 0.05},
        Case{"FirstPictureWithoutAStamp", kG711, 0, Plain, Plain, 3, 0, 0.05, 25, "", true}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
