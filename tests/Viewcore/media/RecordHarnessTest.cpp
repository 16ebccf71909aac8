// Random streams through the real writer: each seed makes a flash-and-tone source whose rate
// changes, with jitter, a gap, a backward jump, a sender-report re-sync, B-frames, several slices a
// picture, sound that lags or leads or is held back over splits, splits at random moments, a write
// failure at a random byte and a close at any point; every file is then read back as a player reads it.
//
// ZTX_RECORD_SEED=<n> runs that one seed; ZTX_RECORD_SEEDS=<n> runs seeds 1..n (the fixed set
// otherwise). A failing run names its seed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AviProbe.h"
#include "WriterSource.h"
#include "fixtures/AviTimeline.h"
#include "fixtures/MediaClips.h"
#include "fixtures/Process.h"
#include "fixtures/WriterClip.h"
#include "media/AviCutEnd.h"
#include "media/AviMendWorker.h"
#include "media/DecodeStamps.h"
#include "media/FFMpegContext.h"
#include "media/PictureUnits.h"

extern "C" {
#include <libavcodec/bsf.h>
}

using namespace ztx::fixtures;

namespace {

constexpr double kSlot = 0.0101;  // one 10 ms slot, and rounding

// A stretch of the source at one rate: every divisor-th picture of the clip's rate.
struct Stretch {
    double from = 0;
    int divisor = 1;
};

enum class Resync { kNone, kPicturesAhead, kPicturesBehind, kSound };

struct Scenario {
    uint32_t seed = 0;
    ClipOptions::Audio audio = ClipOptions::Audio::kPcmu;
    int fps = 25;
    int bframes = 0;
    int slices = 1;
    double keySeconds = 1;
    double seconds = 6;  // of the clip
    std::vector<Stretch> stretches;
    double gapAt = 0, gapLength = 0;  // no data at all for a while (0: none)
    double backAt = 0, backBy = 0;    // the camera's clock set back (0: none)
    Resync resync = Resync::kNone;
    double resyncAt = 0, resyncBy = 0;  // the stamps before it off by resyncBy
    double stampJitter = 0;             // at most, either way, on the pictures' stamps
    double arrivalJitter = 0;           // at most, late
    double soundLag = 0;                // the sound comes this much later (earlier when negative)
    std::vector<double> splits;         // real times of split requests
    double failAt = 0;                  // a write failure at this share of the clip's bytes (0: none)
    double closeAt = 0;                 // the share of the stream's real time at which it closes
    // The sound held back (a link, a starved sender) from heldFrom and let through at once at
    // heldUntil (real times; equal: none), with splits asked for meanwhile.
    double heldFrom = 0, heldUntil = 0;

    std::string Keep() const {
        std::string out;
        for (size_t i = 0; i < stretches.size(); ++i) {
            const int a = static_cast<int>(std::lround(stretches[i].from * fps));
            const int b = i + 1 < stretches.size()
                              ? static_cast<int>(std::lround(stretches[i + 1].from * fps))
                              : 100000;
            out += (out.empty() ? "" : "+") + std::string("between(n,") + std::to_string(a) + "," +
                   std::to_string(b - 1) + ")*not(mod(n," + std::to_string(stretches[i].divisor) + "))";
        }
        return out;
    }

    std::string Describe() const {
        std::ostringstream s;
        s << "seed " << seed << ": " << (audio == ClipOptions::Audio::kAac ? "AAC" : "G.711") << ", " << fps
          << " fps, key every " << keySeconds << " s, " << bframes << " B-frames, " << slices
          << " slices, rate";
        for (const Stretch& st : stretches) {
            s << " " << st.from << "s:/" << st.divisor;
        }
        if (gapLength > 0) {
            s << ", gap " << gapLength << " s at " << gapAt;
        }
        if (backBy > 0) {
            s << ", clock back " << backBy << " s at " << backAt;
        }
        if (resync != Resync::kNone) {
            const char* what[] = {"", "pictures ahead", "pictures behind", "sound off"};
            s << ", re-sync at " << resyncAt << " (" << what[static_cast<int>(resync)] << " by " << resyncBy
              << ")";
        }
        s << ", jitter " << stampJitter << "/" << arrivalJitter << ", sound lag " << soundLag << ", splits";
        for (double t : splits) {
            s << " " << t;
        }
        if (failAt > 0) {
            s << ", write fails at " << failAt << " of the bytes";
        }
        if (heldUntil > heldFrom) {
            s << ", sound held from " << heldFrom << " to " << heldUntil;
        }
        s << ", close at " << closeAt;
        return s.str();
    }
};

// Whether a stream changes its time stamps at this moment of the clip without parting a flash from
// its tone: a sound packet (up to 128 ms) that holds a tone starts after x.8 s.
bool AwayFromFlashes(double at) {
    const double part = at - std::floor(at);
    return part >= 0.2 && part <= 0.8;
}

// A moment well inside a full-rate stretch: the step there is the stream's usual one, which a
// stamp that moves back goes on by.
double FullRateMoment(std::mt19937& g, const Scenario& s) {
    std::vector<std::pair<double, double>> spans;
    for (size_t i = 0; i < s.stretches.size(); ++i) {
        const double end = i + 1 < s.stretches.size() ? s.stretches[i + 1].from : s.seconds - 0.5;
        if (s.stretches[i].divisor == 1 && end - s.stretches[i].from > 0.6) {
            spans.emplace_back(s.stretches[i].from + 0.4, end - 0.1);
        }
    }
    for (;;) {
        const auto& [a, b] = spans[std::uniform_int_distribution<size_t>(0, spans.size() - 1)(g)];
        const double at = std::uniform_real_distribution<double>(a, b)(g);
        if (AwayFromFlashes(at)) {
            return at;
        }
    }
}

Scenario MakeScenario(uint32_t seed) {
    std::mt19937 g(seed);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
    const auto chance = [&](double p) { return uniform(0, 1) < p; };
    Scenario s;
    s.seed = seed;
    s.audio = seed % 2 == 0 ? ClipOptions::Audio::kAac : ClipOptions::Audio::kPcmu;
    s.fps = chance(0.5) ? 25 : 30;
    s.bframes = chance(0.3) ? 2 : 0;
    s.slices = chance(0.4) ? 3 : 1;
    const double keys[] = {0.5, 1, 2};
    s.keySeconds = keys[g() % 3];
    // Rates that keep the flash at each whole second.
    const std::vector<int> divisors =
        s.fps == 25 ? std::vector<int>{1, 1, 5, 25} : std::vector<int>{1, 1, 2, 3, 5, 30};
    s.stretches.push_back({0, 1});
    for (double t = uniform(1.2, 2); t < s.seconds - 0.5; t += uniform(0.8, 2)) {
        s.stretches.push_back({std::round(t * s.fps) / s.fps, divisors[g() % divisors.size()]});
    }
    const auto away = [&](double a, double b) {
        double at = uniform(a, b);
        while (!AwayFromFlashes(at)) {
            at = uniform(a, b);
        }
        return at;
    };
    if (chance(0.5)) {
        s.gapAt = away(1, s.seconds - 1);
        s.gapLength = std::exp(uniform(std::log(0.1), std::log(60)));
    }
    if (chance(0.35)) {
        s.backAt = FullRateMoment(g, s);
        s.backBy = uniform(0.5, 5);
    }
    if (chance(0.5)) {
        s.resync = static_cast<Resync>(1 + g() % 3);
        s.resyncAt = s.resync == Resync::kPicturesAhead ? FullRateMoment(g, s) : away(1, 3);
        s.resyncBy = uniform(0.1, 0.5) * (s.resync == Resync::kSound && chance(0.5) ? -1 : 1);
    }
    s.stampJitter = chance(0.5) ? 0.0015 : 0;
    s.arrivalJitter = uniform(0, 0.08);
    s.soundLag = uniform(-0.3, 0.6);
    const double span = s.seconds + s.gapLength + (s.resync == Resync::kPicturesBehind ? s.resyncBy : 0);
    for (int n = static_cast<int>(g() % 4); n > 0; --n) {
        s.splits.push_back(uniform(0.3, span));
    }
    std::sort(s.splits.begin(), s.splits.end());
    s.failAt = chance(0.3) ? uniform(0.1, 1.0) : 0;
    s.closeAt = chance(0.5) ? uniform(0.5, 1.0) : 1.0;
    // Drawn last: the seeds drawn before keep what they were.
    if (chance(0.3)) {
        s.heldFrom = uniform(0.5, span - 0.5);
        s.heldUntil = s.heldFrom + std::exp(uniform(std::log(1.0), std::log(25.0)));
        for (int n = 1 + static_cast<int>(g() % 2); n > 0; --n) {
            s.splits.push_back(uniform(s.heldFrom, std::min(s.heldUntil, span)));
        }
        std::sort(s.splits.begin(), s.splits.end());
    }
    return s;
}

// A packet as the source sends it, with what it really stands for.
struct Item {
    AVPacket* pkt;
    double real;     // the time it stands for (seconds)
    double arrival;  // when the reader gets it
};

// A source's file size limit from here on (RLIMIT_FSIZE): a write past it fails as on a full
// disk. Lifted again by Lift() or at the end.
class ByteLimit {
public:
    ByteLimit() { getrlimit(RLIMIT_FSIZE, &m_saved); }
    ~ByteLimit() { Lift(); }
    void Set(rlim_t bytes) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r = m_saved;
        r.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &r) == 0;
    }
    void Lift() {
        if (m_set) {
            setrlimit(RLIMIT_FSIZE, &m_saved);
            m_set = false;
        }
    }
    bool IsSet() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

struct Written {
    std::string path;
    std::vector<double> pictures;  // the real times of its pictures' decoding stamps, in that order
    int64_t frames = 0;            // what the writer says it holds
    int seconds = 0;               // the length its name gets
    bool failed = false;           // a write failed in it, or may have (the disk full at its end)
    bool split = false;            // ended by a split (the next file starts where it ends)
};

// The sound's packet length and whether it is coded in frames.
double SoundPacket(const FFMpegContext& ctx) {
    const AVCodecParameters* par = ctx.pFormatCtx->streams[ctx.nAudioStreamIndex]->codecpar;
    return par->codec_id == AV_CODEC_ID_AAC ? 1024.0 / par->sample_rate : 0.05;
}

std::vector<AVPacket*> SplitIntoSlices(const AVPacket* pkt) {
    // Annex B units: the units without picture data go with the slice after them; each slice is
    // a packet of its own, as RTP payloaders send them.
    std::vector<std::pair<int, int>> units;  // start, end
    const uint8_t* d = pkt->data;
    const int n = pkt->size;
    for (int i = 0; i + 3 <= n; ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            const int start = i > 0 && d[i - 1] == 0 ? i - 1 : i;
            if (!units.empty()) {
                units.back().second = start;
            }
            units.emplace_back(start, n);
            i += 2;
        }
    }
    std::vector<AVPacket*> out;
    int from = 0;
    for (size_t u = 0; u < units.size(); ++u) {
        const int header = units[u].first + (d[units[u].first + 2] == 1 ? 3 : 4);
        const int type = header < n ? d[header] & 0x1f : 0;
        if (type != 1 && type != 5 && u + 1 < units.size()) {
            continue;
        }
        AVPacket* p = av_packet_alloc();
        av_new_packet(p, units[u].second - from);
        std::memcpy(p->data, d + from, static_cast<size_t>(units[u].second - from));
        av_packet_copy_props(p, pkt);
        out.push_back(p);
        from = units[u].second;
    }
    if (out.empty()) {
        out.push_back(av_packet_clone(pkt));
    }
    return out;
}

// Reads the clip as the source sends it: stamps spoilt, sliced, in the order it arrives.
std::vector<Item> SourceItems(FFMpegContext& ctx, const Scenario& s, std::mt19937& g) {
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
    AVStream* vst = ctx.pFormatCtx->streams[ctx.nVideoStreamIndex];
    // RTSP sends H.264 in Annex B form, its parameter sets out of band.
    AVBSFContext* annexb = nullptr;
    av_bsf_alloc(av_bsf_get_by_name("h264_mp4toannexb"), &annexb);
    avcodec_parameters_copy(annexb->par_in, vst->codecpar);
    annexb->time_base_in = vst->time_base;
    av_bsf_init(annexb);
    avcodec_parameters_copy(vst->codecpar, annexb->par_out);

    std::vector<Item> items;
    AVPacket* p = av_packet_alloc();
    // A sender report re-syncs the packets read after it: the pictures in their decoding order.
    bool resynced = false;
    while (av_read_frame(ctx.pFormatCtx, p) >= 0) {
        const bool isVideo = p->stream_index == ctx.nVideoStreamIndex;
        if (!isVideo && p->stream_index != ctx.nAudioStreamIndex) {
            av_packet_unref(p);
            continue;
        }
        std::vector<AVPacket*> parts;
        if (isVideo) {
            av_bsf_send_packet(annexb, p);
            AVPacket* whole = av_packet_alloc();
            while (av_bsf_receive_packet(annexb, whole) >= 0) {
                if (s.slices > 1) {
                    for (AVPacket* part : SplitIntoSlices(whole)) {
                        parts.push_back(part);
                    }
                    av_packet_unref(whole);
                } else {
                    parts.push_back(av_packet_clone(whole));
                    av_packet_unref(whole);
                }
            }
            av_packet_free(&whole);
        } else {
            parts.push_back(av_packet_clone(p));
            av_packet_unref(p);
        }
        if (parts.empty()) {
            continue;
        }
        const AVRational tb = ctx.pFormatCtx->streams[parts[0]->stream_index]->time_base;
        const double t = parts[0]->pts * av_q2d(tb);
        resynced = resynced || (isVideo && t >= s.resyncAt);
        const bool beforeResync = isVideo ? !resynced : t < s.resyncAt;
        double real = t >= s.gapAt && s.gapLength > 0 ? t + s.gapLength : t;
        double stamp = real;
        if (isVideo) {
            stamp = real += s.stampJitter > 0 ? uniform(-s.stampJitter, s.stampJitter) : 0;
        }
        // The camera stamps each picture when it takes it: with B-frames, pictures taken before
        // its clock was set back can be sent after the first one taken after.
        const bool back = s.backBy > 0 && t >= s.backAt;
        if (back) {
            stamp -= s.backBy;
        }
        if (isVideo && s.resync == Resync::kPicturesAhead && beforeResync) {
            stamp += s.resyncBy;
        }
        if (s.resync == Resync::kPicturesBehind) {
            // Behind until a sender report: the leap then is kept as time, the sound with it.
            if (isVideo && beforeResync) {
                stamp -= s.resyncBy;
            } else if (isVideo) {
                real += s.resyncBy;
            }
        }
        if (!isVideo && s.resync == Resync::kSound && beforeResync) {
            stamp += s.resyncBy;
        }
        double arrival = real + uniform(0, s.arrivalJitter) + (isVideo ? 0 : s.soundLag);
        if (!isVideo && arrival >= s.heldFrom && arrival < s.heldUntil) {
            arrival = s.heldUntil;
        }
        for (AVPacket* part : parts) {
            part->pts += std::llround((stamp - t) / av_q2d(tb));
            // RTP carries presentation stamps only; the reader derives the decoding order's.
            part->dts = isVideo ? AV_NOPTS_VALUE : part->pts;
            items.push_back({part, real, arrival});
        }
    }
    av_packet_free(&p);
    av_bsf_free(&annexb);
    // Pictures in decoding order come when the latest of them is due; each stream keeps its order.
    double due = -1e9;
    double soundDue = -1e9;
    for (Item& it : items) {
        double& d = it.pkt->stream_index == ctx.nVideoStreamIndex ? due : soundDue;
        d = std::max(d, it.arrival);
        it.arrival = d;
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.arrival < b.arrival; });
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].pkt->pos = static_cast<int64_t>(i);  // which item a joined picture began with
    }
    return items;
}

std::string DecodeErrors(const std::string& path) {
    const std::string log = path + ".decode";
    RunProgram(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "null", "-"},
        log);
    std::string kept;
    std::istringstream in(ReadFile(log));
    for (std::string line; std::getline(in, line);) {
        // What the null muxer says of the stamps it guessed (an AVI has no presentation stamps
        // for B-frames, nor exact ones for AAC) is no decoding error.
        const bool muxer = line.find("non monotonically increasing dts") != std::string::npos ||
                           line.find("Last message repeated") != std::string::npos;
        kept += muxer ? "" : line + "\n";
    }
    return kept;
}

// One file: it decodes cleanly; its pictures each within a slot of their time since its first;
// its name is its span; its sound with its pictures (once the stamps are right) and never longer
// than they by more than a packet. end: the real time at which it ends (the next file's first
// picture at a split), or below 0 when not known (a failed write). soundCame: the real time up to
// which sound had come when the stream closed.
void CheckFile(const Scenario& s, const Written& w, double end, double packet, double soundCame) {
    SCOPED_TRACE(w.path);
    if (w.frames == 0) {
        EXPECT_FALSE(std::filesystem::exists(w.path)) << "a file without pictures stays";
        return;
    }
    EXPECT_EQ("", DecodeErrors(w.path)) << "decode errors";
    const AviTimeline t = ReadAviTimeline(w.path);
    ASSERT_FALSE(t.pictures.empty());
    const std::vector<double> expected(w.pictures.begin(),
                                       w.pictures.begin() + std::min<size_t>(w.frames, w.pictures.size()));
    const std::vector<double> chunks = AviPictureChunkTimes(w.path);
    if (w.failed) {
        EXPECT_LE(w.frames, static_cast<int64_t>(w.pictures.size()));
    } else {
        EXPECT_EQ(static_cast<int64_t>(w.pictures.size()), w.frames) << "pictures lost or added";
    }
    ASSERT_EQ(expected.size(), t.pictures.size()) << "pictures lost or added in decoding";
    ASSERT_EQ(expected.size(), chunks.size()) << "pictures lost or added";
    const double first = expected.front();
    double slotFloor = -1;  // two pictures never share a slot (a B-frame stream's first decoding stamps)
    for (size_t i = 0; i < chunks.size(); ++i) {
        slotFloor = std::max(expected[i] - first, slotFloor + 0.01);
        ASSERT_NEAR(slotFloor, chunks[i] - chunks[0], kSlot) << "picture " << i;
    }
    const auto [video, sound] = StreamDurations(w.path);
    SCOPED_TRACE(t.FlashesAndTones() + ", sound " + std::to_string(t.soundSeconds) + " s, video " +
                 std::to_string(video) + " s");
    EXPECT_EQ(static_cast<int>(video) + 1, w.seconds) << "named by what it holds, video " << video;
    if (end >= 0) {
        EXPECT_NEAR(end - first, video, kSlot) << "its span";
        EXPECT_LE(std::fabs(end - first - (w.seconds - 0.5)), 0.5 + kSlot) << "its name's length is its span";
    }
    EXPECT_LE(t.soundSeconds, video + packet) << "sound past its pictures";
    // Tones at their flashes once the sound's and the pictures' stamps agree. An AAC decoder
    // fades in over its first frames, and its pre-echo can hide a tone's start from the detector:
    // there a tone may go unseen, never one in the wrong place.
    const bool aac = s.audio == ClipOptions::Audio::kAac;
    const double right = s.resync != Resync::kNone
                             ? s.resyncAt + (s.resync == Resync::kPicturesBehind ? s.resyncBy : 0) +
                                   (s.gapAt < s.resyncAt ? s.gapLength : 0) + 0.5
                             : 0;
    // Where sound starts after a quiet stretch counts too: an AAC decoder's pre-echo can start a
    // tone below the detector's level.
    std::vector<double> onsets = t.tones;
    for (const auto& [at, length] : t.gaps) {
        if (length >= 0.1) {
            onsets.push_back(at + length);
        }
    }
    int matched = 0;
    int due = 0;
    const double soundEnd = w.failed ? t.soundSeconds - 0.2 : t.soundSeconds;
    for (double f : t.Flashes()) {
        // (A picture read without a time, -1, is a B-frame the reader could not place.)
        if (f < 0 || first + f < right || f + 0.1 > soundEnd || first + f + 0.1 > soundCame ||
            (aac && f < 0.128)) {
            continue;
        }
        ++due;
        const auto near = std::min_element(onsets.begin(), onsets.end(), [&](double a, double b) {
            return std::fabs(a - f) < std::fabs(b - f);
        });
        if (near == onsets.end() || (aac && std::fabs(*near - f) > 0.2)) {
            EXPECT_TRUE(aac) << "no tone for the flash at " << f;
            continue;
        }
        ++matched;
        EXPECT_NEAR(f, *near, packet) << "the tone of the flash at " << f;
    }
    EXPECT_TRUE(due == 0 || matched > 0) << "no tone found";
}

const ::testing::TestResult& Result() {
    return *::testing::UnitTest::GetInstance()->current_test_info()->result();
}

// A fatal failure since the result's part `from` (earlier seeds may have failed already).
bool FatalSince(int from) {
    for (int i = from; i < Result().total_part_count(); ++i) {
        if (Result().GetTestPartResult(i).fatally_failed()) {
            return true;
        }
    }
    return false;
}

void RunSeed(uint32_t seed) {
    const int parts = Result().total_part_count();
    const auto HasFatalFailure = [&] { return FatalSince(parts); };
    const Scenario s = MakeScenario(seed);
    SCOPED_TRACE(s.Describe() + "\n  replay: ZTX_RECORD_SEED=" + std::to_string(seed));
    ClipOptions opts = WriterFlashToneClip(s.audio, s.seconds, s.fps);
    opts.keySeconds = s.keySeconds;
    opts.bframes = s.bframes;
    opts.slices = s.slices;
    opts.keep = s.Keep();
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    FFMpegContext ctx;
    ASSERT_TRUE(OpenWriterSource(ctx, clip, true));
    std::mt19937 g(seed * 7919u + 1);
    std::vector<Item> items = SourceItems(ctx, s, g);
    ASSERT_FALSE(items.empty());
    const double packet = SoundPacket(ctx);
    const double closeAt = items.front().arrival + (items.back().arrival - items.front().arrival) * s.closeAt;

    const std::string dir = MakeTempDir("record_harness_" + std::to_string(seed));
    std::vector<Written> files;
    ByteLimit limit;
    if (s.failAt > 0) {
        limit.Set(static_cast<rlim_t>(std::filesystem::file_size(clip) * s.failAt) + 4096);
    }
    const auto start = [&] {
        Written w;
        w.path = dir + "/file" + std::to_string(files.size()) + ".avi";
        files.push_back(w);
        return FFMpegStartSaveAvi(&ctx, files.back().path.c_str());
    };
    const auto stop = [&] {
        // A trailer that finds no room fails too: what the muxer still held never reaches the disk.
        files.back().failed = ctx.nRecordWriteError.load() != 0 || limit.IsSet();
        return FFMpegStopSaveAvi(&ctx, &files.back().frames, &files.back().seconds);
    };
    ASSERT_EQ(0, start());
    CPictureUnits units;
    CDecodeStamps decode(ctx.pFormatCtx->streams[ctx.nVideoStreamIndex]->codecpar);
    size_t nextSplit = 0;
    bool started = false;
    // Where each picture belongs in the file: the decoding order's time, derived as a demuxer
    // derives decoding stamps but from the real times, whatever the stamps say: the smallest of
    // the depth + 1 latest pictures so far.
    const size_t depth = static_cast<size_t>(
        std::max(0, ctx.pFormatCtx->streams[ctx.nVideoStreamIndex]->codecpar->video_delay));
    std::vector<double> latest;  // ascending
    const auto picture = [&](AVPacket* pkt) {
        decode.Fill(pkt);
        const Item& item = items[static_cast<size_t>(pkt->pos)];
        latest.insert(std::upper_bound(latest.begin(), latest.end(), item.real), item.real);
        if (latest.size() > depth + 1) {
            latest.erase(latest.begin());
        }
        const double real = latest.front();
        if (ctx.nRecordWriteError.load() != 0) {
            // The manager's next tick ends the file; once there is room a new one starts.
            ASSERT_EQ(0, stop());
            limit.Lift();
            FFMpegRetryPendingAviIndexes();
            ASSERT_EQ(0, start());
            started = false;
        }
        const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        bool due = false;
        for (; nextSplit < s.splits.size() && s.splits[nextSplit] <= real; ++nextSplit) {
            due = true;
        }
        if (due && !started) {
            --nextSplit;  // the file has not begun: the request waits for a key frame
        } else if (due && !key) {
            --nextSplit;
        } else if (due) {
            FFMpegSetSplitKeyFrame(&ctx, pkt);
            files.back().split = true;
            ASSERT_EQ(0, stop());
            ASSERT_EQ(0, start());
            FFMpegSetSplitKeyFrame(&ctx, nullptr);
        }
        if (key || started) {
            started = true;
            files.back().pictures.push_back(real);
        }
        std::lock_guard lock(ctx.recordMutex);
        FFMpegWriteRecordPacket(&ctx, pkt);
    };
    double soundCame = 0;
    AVPacket* joined = av_packet_alloc();
    for (Item& it : items) {
        if (it.arrival >= closeAt) {
            break;
        }
        if (it.pkt->stream_index == ctx.nVideoStreamIndex) {
            AVPacket* in = av_packet_clone(it.pkt);
            units.Put(ctx.nVideoCodecId, in);
            av_packet_free(&in);
            CPictureUnits::Use use = CPictureUnits::kShowAndRecord;
            while (units.Take(joined, &use)) {
                if (use & CPictureUnits::kRecord) {
                    picture(joined);
                }
                av_packet_unref(joined);
            }
        } else {
            soundCame = std::max(soundCame, it.real);
            std::lock_guard lock(ctx.recordMutex);
            FFMpegWriteRecordPacket(&ctx, it.pkt);
        }
        if (HasFatalFailure()) {
            break;
        }
    }
    av_packet_free(&joined);
    if (!HasFatalFailure()) {
        EXPECT_EQ(0, stop());
    }
    StopAviMends();
    limit.Lift();
    FFMpegRetryPendingAviIndexes();
    for (Item& it : items) {
        av_packet_free(&it.pkt);
    }
    avformat_close_input(&ctx.pFormatCtx);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(0, FFMpegPendingAviIndexes()) << "an index still missing with room on the disk";
    // Every file; the stream's files follow each other without a hole at a split.
    const double usual = 1.0 / s.fps;
    for (size_t i = 0; i < files.size(); ++i) {
        const Written& w = files[i];
        double end = -1;
        if (!w.failed && !w.pictures.empty()) {
            end = w.split && i + 1 < files.size() && !files[i + 1].pictures.empty()
                      ? files[i + 1].pictures.front()
                      : *std::max_element(w.pictures.begin(), w.pictures.end()) + usual;
        }
        CheckFile(s, w, end, packet, soundCame);
    }
}

// Seeds past the first 40 that showed faults since mended: the sound across a camera clock set
// back, lagging or leading its pictures, sound back from a long gap before the pictures, sound
// held ahead of its pictures when their clock is set back just before a split (81); a camera
// clock set back or re-synced in a stream with B-frames, also next to a rate change, a gap, a key
// frame or a second move, or a re-sync among the B-frames' room (61, 138, 231, 260, 268, 296);
// the sound re-synced between the pictures' move and its own (145); sound held back over splits
// across a camera clock set back, a sound re-sync, a stretch without data or a split's key frame
// stamped a few ms early (125, 137, 199, 266, 269, 273); at one picture a second, the sound back
// from a long stretch without data before the last picture from before it (8243).
constexpr uint32_t kAlsoRun[] = {42,  43,  52,  55,  57,  61,  70,  81,  87,  90,  92,  99,  125,
                                 126, 136, 137, 138, 145, 148, 159, 186, 199, 208, 226, 227, 229,
                                 231, 239, 241, 244, 258, 260, 266, 268, 269, 273, 296, 8243};

// ZTX_RECORD_SEED=<n>: that seed; ZTX_RECORD_SEEDS=<n> or <from>-<to>: those seeds, all of them.
std::vector<uint32_t> Seeds() {
    if (const char* one = std::getenv("ZTX_RECORD_SEED")) {
        return {static_cast<uint32_t>(std::strtoul(one, nullptr, 10))};
    }
    std::vector<uint32_t> out;
    if (const char* many = std::getenv("ZTX_RECORD_SEEDS")) {
        char* end = nullptr;
        uint32_t from = 1;
        uint32_t to = static_cast<uint32_t>(std::strtoul(many, &end, 10));
        if (end != nullptr && *end == '-') {
            from = to;
            to = static_cast<uint32_t>(std::strtoul(end + 1, nullptr, 10));
        }
        for (uint32_t seed = from; seed <= to; ++seed) {
            out.push_back(seed);
        }
        return out;
    }
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        out.push_back(seed);
    }
    out.insert(out.end(), std::begin(kAlsoRun), std::end(kAlsoRun));
    return out;
}

}  // namespace

// The fixed set runs in parts, so each stays well inside a test's time limit under the
// sanitizers; seeds asked for by the environment all run in the first part.
constexpr int kParts = 8;

class RecordHarness : public ::testing::TestWithParam<int> {};

TEST_P(RecordHarness, RandomStreamsKeepTheirTimeInEveryFile) {
    const bool asked =
        std::getenv("ZTX_RECORD_SEED") != nullptr || std::getenv("ZTX_RECORD_SEEDS") != nullptr;
    if (asked && GetParam() != 0) {
        GTEST_SKIP() << "the seeds asked for run in the first part";
    }
    const std::vector<uint32_t> seeds = Seeds();
    const auto failures = [] { return Result().total_part_count(); };
    std::string failed;
    for (size_t i = asked ? 0 : static_cast<size_t>(GetParam()); i < seeds.size(); i += asked ? 1 : kParts) {
        const int before = failures();
        RunSeed(seeds[i]);
        if (failures() != before) {
            failed += " " + std::to_string(seeds[i]);
        }
    }
    EXPECT_EQ("", failed) << "failing seeds";
}

INSTANTIATE_TEST_SUITE_P(Part, RecordHarness, ::testing::Range(0, kParts));
