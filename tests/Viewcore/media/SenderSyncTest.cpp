// The recording's wait for the sender reports, with packets as FFmpeg's RTSP reader hands them
// over: pictures every 40 ms (90 kHz), sound every 128 ms (8 kHz), each stream stamped from its
// own first packet until its first report; from then on its packets carry the sender's time and
// every stream but the first with a report jumps onto the first one's clock (a picture's jump
// shows one packet late, as FFmpeg's parser hands its side data on with the next picture).
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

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

struct SyncCase {
    const char* name;
    Stream video;
    Stream audio;
    bool hold = true;
    int audioIndex = kAudio;
    int releasedMs;          // when the held packets go (-1: never held)
    int64_t videoShift = 0;  // how far the early pictures move
    int64_t audioShift = 0;  // how far the early sound moves
};

void PrintTo(const SyncCase& c, std::ostream* os) {
    *os << c.name;
}

struct Sent {
    int index;
    int64_t stamp;  // as read
    int64_t final;  // where it belongs on the reports' clock
};

class SenderSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SenderSync, EarlyPacketsGoByTheReportsAndNoneIsLost) {
    const SyncCase& c = GetParam();
    CSenderSync sync(kVideo, c.audioIndex, c.hold);
    std::vector<Sent> sent;
    std::vector<Sent> out;
    int seen[2] = {0, 0};
    int firstTimed[2] = {-1, -1};
    int releasedAt = -1;
    const auto drain = [&] {
        while (const AVPacket* p = sync.Front()) {
            const Sent& s = sent[out.size()];
            EXPECT_EQ(s.index, p->stream_index) << "out of order";
            out.push_back({p->stream_index, p->pts, p->dts});
            sync.Pop();
        }
    };
    for (int ms = 0; ms < 10000; ms += 8) {
        for (int index : {kVideo, kAudio}) {
            const bool slow = index == kVideo && c.video.slowFromMs >= 0 && ms >= c.video.slowFromMs;
            const int every = index == kVideo ? (slow ? 1000 : 40) : 128;
            if (ms % every != 0 || (index == kAudio && c.audioIndex < 0)) {
                continue;
            }
            const Stream& st = index == kVideo ? c.video : c.audio;
            const int64_t raw = static_cast<int64_t>(ms) * (index == kVideo ? 90 : 8);
            AVPacket* p = av_packet_alloc();
            ASSERT_EQ(0, av_new_packet(p, 16));
            p->stream_index = index;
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
            sent.push_back({index, p->pts, raw + st.jump});
            const bool wasHolding = sync.Holding();
            sync.Put(p, 1000 + ms);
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
    ASSERT_EQ(sent.size(), out.size()) << "a packet lost";
    for (size_t i = 0; i < out.size(); ++i) {
        const int64_t shift = out[i].index == kVideo ? c.videoShift : c.audioShift;
        // A stream moved is on the reports' clock from its first packet; any other keeps its stamps.
        const int64_t want = shift != 0 ? sent[i].final : sent[i].stamp;
        EXPECT_EQ(want, out[i].stamp) << "packet " << i << " of stream " << out[i].index;
        EXPECT_EQ(out[i].stamp, out[i].final) << "decode stamp of packet " << i;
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
        SyncCase{"NotHeld", {1500, 0, 1}, {2048, 5600, 0}, false, kAudio, -1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
