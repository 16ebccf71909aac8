// The recording's wait for the sender reports, with packets as FFmpeg's RTSP reader hands them
// over: pictures every 40 ms (90 kHz), sound every 128 ms (8 kHz), each stream stamped from its
// own first packet until its first report; from then on its packets carry the sender's time and
// every stream but the first with a report jumps onto the first one's clock (a picture's jump
// shows one packet late, as FFmpeg's parser hands its side data on with the next picture). A
// recording may start and stop while the packets are held; what the sync gives it stands for its
// files. The pictures a recording gets go on at once, but for the few in which their jump may show.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "media/SenderSync.h"

namespace {

constexpr int kVideo = 0;
constexpr int kAudio = 1;

struct Stream {
    int reportMs = -1;    // its first report; -1: none
    int64_t jump = 0;     // how far its stamps move then (its own units)
    int lateBy = 0;       // packets after the first with the sender's time that the jump shows
    int slowFromMs = -1;  // pictures only once a second from then on (a camera lowering its rate)
};

// A recording started and stopped while the packets are held, and a second one started.
struct Recordings {
    int startMs = -1;
    int preMs = 0;  // its pre-record
    int stopMs = -1;
    int restartMs = -1;
    int rePreMs = 0;
};

struct SyncCase {
    const char* name;
    Stream video;
    Stream audio;
    bool hold = true;
    int audioIndex = kAudio;
    int releasedMs;          // when the held packets go (-1: never held)
    int64_t videoShift = 0;  // how far the early pictures move
    int64_t audioShift = 0;  // how far the early sound moves
    Recordings rec = {};
    int pictureWaitMs = 160;  // the longest a picture for a recording waits
};

// The file a packet read at ms belongs to (1 or 2; 0: none): the recording running then, or
// the next one when its pre-record reaches back to it.
int FileOf(const Recordings& r, int ms) {
    const bool second = r.restartMs >= 0 && ms >= r.restartMs - r.rePreMs && (r.stopMs < 0 || ms >= r.stopMs);
    if (r.startMs >= 0 && ms >= r.startMs - r.preMs && (r.stopMs < 0 || ms < r.stopMs)) {
        return 1;
    }
    return second ? 2 : 0;
}

void PrintTo(const SyncCase& c, std::ostream* os) {
    *os << c.name;
}

struct Sent {
    int index;
    int64_t stamp;  // as read
    int64_t final;  // where it belongs on the reports' clock
    int ms;         // when it was sent (out: let go)
};

class SenderSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SenderSync, EarlyPacketsGoByTheReportsAndNoneIsLost) {
    const SyncCase& c = GetParam();
    CSenderSync sync(kVideo, AVRational{1, 90000}, c.audioIndex, AVRational{1, 8000}, c.hold);
    std::vector<Sent> sent;
    std::vector<Sent> out;      // by sent index
    std::vector<int> files[3];  // what each file got (by sent index); [0]: the pre-record buffer
    int running = 0;
    int seen[2] = {0, 0};
    int firstTimed[2] = {-1, -1};
    int lastOut[2] = {-1, -1};
    int releasedAt = -1;
    int nowMs = 0;
    size_t let = 0;
    const auto drain = [&] {
        while (const AVPacket* p = sync.Front()) {
            const int i = static_cast<int>(p->pos);
            const Sent& s = sent[static_cast<size_t>(i)];
            EXPECT_EQ(s.index, p->stream_index);
            EXPECT_LT(lastOut[s.index], i) << "stream " << s.index << " out of order";
            lastOut[s.index] = i;
            switch (sync.FrontGoes()) {
                case CSenderSync::Goes::kRecording:
                    ASSERT_NE(0, running) << "a packet for no recording";
                    files[running].push_back(i);
                    if (s.index == kVideo) {  // from its read, or its recording's start for its pre-record
                        const int startMs = running == 1 ? c.rec.startMs : c.rec.restartMs;
                        EXPECT_LE(nowMs - std::max(s.ms, startMs), c.pictureWaitMs)
                            << "picture " << i << " waited";
                    }
                    break;
                case CSenderSync::Goes::kPreRecord:
                    EXPECT_EQ(0, running) << "pre-record while recording";
                    files[0].push_back(i);
                    break;
                case CSenderSync::Goes::kNowhere:
                    break;
            }
            out[static_cast<size_t>(i)] = {p->stream_index, p->pts, p->dts, nowMs};
            ++let;
            sync.Pop();
        }
    };
    const auto everyAt = [&](int index, int ms) {
        const bool slow = index == kVideo && c.video.slowFromMs >= 0 && ms >= c.video.slowFromMs;
        return index == kVideo ? (slow ? 1000 : 40) : 128;
    };
    for (int ms = 0; ms < 10000; ms += 8) {
        const int64_t tick = 1000 + ms;
        nowMs = ms;
        if (ms == c.rec.startMs) {
            sync.RecordingStarted(tick, c.rec.preMs);
            running = 1;
        }
        if (ms == c.rec.stopMs) {
            sync.ForEachHeld([&](const AVPacket* p) { files[1].push_back(static_cast<int>(p->pos)); });
            sync.RecordingStopped();
            running = 0;
        }
        if (ms == c.rec.restartMs) {
            sync.RecordingStarted(tick, c.rec.rePreMs);
            running = 2;
        }
        for (int index : {kVideo, kAudio}) {
            if (ms % everyAt(index, ms) != 0 || (index == kAudio && c.audioIndex < 0)) {
                continue;
            }
            const Stream& st = index == kVideo ? c.video : c.audio;
            const int64_t perMs = index == kVideo ? 90 : 8;
            const int64_t raw = static_cast<int64_t>(ms) * perMs;
            AVPacket* p = av_packet_alloc();
            ASSERT_EQ(0, av_new_packet(p, 16));
            p->stream_index = index;
            p->pos = static_cast<int64_t>(sent.size());
            const bool timed = st.reportMs >= 0 && ms >= st.reportMs;
            if (timed && firstTimed[index] < 0) {
                firstTimed[index] = seen[index];
            }
            const bool jumped = timed && seen[index] >= firstTimed[index] + st.lateBy;
            p->pts = p->dts = raw + (jumped ? st.jump : 0);
            if (timed) {
                av_packet_new_side_data(p, AV_PKT_DATA_PRFT, sizeof(AVProducerReferenceTime));
            }
            ++seen[index];
            sent.push_back({index, p->pts, raw + st.jump, ms});
            out.push_back({-1, 0, 0, -1});
            const bool wasHolding = sync.Holding();
            sync.Put(p, tick);
            av_packet_free(&p);
            if (wasHolding && !sync.Holding()) {
                releasedAt = ms;
            }
            drain();
        }
    }
    sync.LetGo();
    drain();
    EXPECT_EQ(c.releasedMs, releasedAt);
    EXPECT_EQ(c.videoShift, sync.Shift(kVideo));
    EXPECT_EQ(c.audioShift, sync.Shift(kAudio));
    ASSERT_EQ(sent.size(), let) << "a packet lost";
    // Pictures that jumped keep their early stamps: the later ones and all of the sound move back
    // by the jump instead, in the reports' relation.
    const int64_t back[2] = {c.videoShift, c.videoShift * 8000 / 90000};
    for (size_t i = 0; i < out.size(); ++i) {
        const int index = sent[i].index;
        const int64_t shift = index == kVideo ? c.videoShift : c.audioShift;
        // A stream moved is on the reports' clock from its first packet; any other keeps its stamps.
        const int64_t want = (shift != 0 ? sent[i].final : sent[i].stamp) - back[index];
        EXPECT_EQ(want, out[i].stamp) << "packet " << i << " of stream " << index;
        EXPECT_EQ(out[i].stamp, out[i].final) << "decode stamp of packet " << i;
    }
    // Each packet in the file of the recording that ran when it was read (or whose pre-record
    // reaches it), once, in the order read; with no recording, all in the pre-record buffer.
    std::vector<int> want[3];
    for (size_t i = 0; i < sent.size(); ++i) {
        const int file = c.rec.startMs < 0 ? 0 : FileOf(c.rec, sent[i].ms);
        if (file != 0 || c.rec.startMs < 0) {
            want[file].push_back(static_cast<int>(i));
        }
    }
    for (std::vector<int>& f : files) {
        std::sort(f.begin(), f.end());  // the sound comes behind the pictures
    }
    for (int f : {1, 2}) {
        EXPECT_EQ(want[f], files[f]) << "file " << f;
    }
    if (c.rec.startMs < 0) {
        EXPECT_EQ(want[0], files[0]) << "pre-record buffer";
    }
}

// Sound 700 ms late in the source: its clock is 5600 (8 kHz) ahead once on the pictures' clock.
INSTANTIATE_TEST_SUITE_P(
    Cases, SenderSync,
    ::testing::Values(
        // Pictures report first and keep their stamps; the sound jumps at its own report.
        SyncCase{"PicturesFirstSoundJumps", {1500, 0, 1}, {2048, 5600, 0}, true, kAudio, 2176, 0, 5600},
        // The pictures report first just as the camera lowers its rate: their long step is no jump.
        SyncCase{
            "PicturesFirstAtARateChange", {1480, 0, 1, 1480}, {2048, 5600, 0}, true, kAudio, 2176, 0, 5600},
        // Sound reports first; the pictures jump back, one packet after their first with the time.
        SyncCase{"SoundFirstPicturesJump", {2000, -63000, 1}, {1536, 0, 0}, true, kAudio, 2080, -63000, 0},
        // The pictures report second just as the camera lowers its rate: a long step that stays is
        // the camera's own, no jump.
        SyncCase{"SoundFirstPicturesSlowDown", {1960, 0, 1, 1960}, {1536, 0, 0}, true, kAudio, 5000, 0, 0},
        // Recorded from the start: the pictures go on as they are read, whichever stream jumps.
        SyncCase{"PicturesFirstSoundJumpsRecorded",
                 {1500, 0, 1},
                 {2048, 5600, 0},
                 true,
                 kAudio,
                 2176,
                 0,
                 5600,
                 {0, 0}},
        SyncCase{"SoundFirstPicturesJumpRecorded",
                 {2000, -63000, 1},
                 {1536, 0, 0},
                 true,
                 kAudio,
                 2080,
                 -63000,
                 0,
                 {0, 0}},
        // Both on one clock from the start: nothing moves, the packets go once both reported.
        SyncCase{"AlreadyTogether", {1000, 0, 1}, {1280, 0, 0}, true, kAudio, 1536, 0, 0},
        // A jump under half a step is no jump.
        SyncCase{"JumpUnderHalfAStep", {1000, 0, 1}, {1280, 400, 0}, true, kAudio, 1536, 0, 0},
        // No reports: the packets wait the hold and go as they came.
        SyncCase{"NoReports", {}, {}, true, kAudio, 7000, 0, 0},
        // Only the pictures report: the same.
        SyncCase{"OnlyPicturesReport", {1000, 0, 1}, {}, true, kAudio, 7000, 0, 0},
        // A report that comes after the hold moves nothing already gone.
        SyncCase{"ReportAfterTheHold", {1000, 0, 1}, {8064, 5600, 0}, true, kAudio, 7000, 0, 0},
        // Pictures only, or a source that is not held: nothing waits.
        SyncCase{"PicturesOnly", {1000, 0, 1}, {}, true, -1, -1, 0, 0},
        SyncCase{"NotHeld", {1500, 0, 1}, {2048, 5600, 0}, false, kAudio, -1, 0, 0},
        // A recording started in the hold gets what was read from its start on, and its
        // pre-record; one stopped and one started in it each get their own, once.
        SyncCase{"StartInTheHold", {}, {}, true, kAudio, 7000, 0, 0, {3000, 0}},
        SyncCase{"StartInTheHoldWithPreRecord", {}, {}, true, kAudio, 7000, 0, 0, {3000, 1000}},
        SyncCase{"StopAndStartInTheHold", {}, {}, true, kAudio, 7000, 0, 0, {1000, 0, 3000, 4000, 500}},
        SyncCase{"StopAndStartAsTheSoundJumps",
                 {1500, 0, 1},
                 {2048, 5600, 0},
                 true,
                 kAudio,
                 2176,
                 0,
                 5600,
                 {504, 2000, 1000, 1600, 0}},
        // Stopped while the pictures' jump shows, started again before it is known.
        SyncCase{"StopAndStartAsThePicturesJump",
                 {2000, -63000, 1},
                 {1536, 0, 0},
                 true,
                 kAudio,
                 2080,
                 -63000,
                 0,
                 {504, 0, 2048, 2056, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
