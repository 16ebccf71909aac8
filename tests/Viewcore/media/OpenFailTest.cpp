// Live sources that misbehave on the wire (tests/fixtures/RtspProxy in front of the loopback
// server): an open cut by its deadline before the first picture fails and says why, a stream that
// brings no picture for longer than the deadline ends (so it is reopened), damaged pictures keep it open,
// and a recording of a source that dies after a unit without picture data does not end in it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FrameProbe.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/Ports.h"
#include "fixtures/Process.h"
#include "fixtures/RtspProxy.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"
#include "media/FFMpegContext.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;
using Mode = RtspProxy::Mode;

namespace {

// The deadline the misbehaving opens and streams are held to: short, so the tests run in
// seconds; the opens that must work use the suite's long one.
constexpr int kShortDeadlineMs = 1500;

class Misbehaving : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RtspServer::Options options;
        options.width = 160;
        options.height = 96;
        options.keyInterval = 10;
        server_ = std::make_unique<RtspServer>(options);
        ASSERT_TRUE(server_->Start());
        // Held ready: the source answers at once, whatever the proxy makes of it.
        server_->Url("/h264");
        server_->Url("/h265aud");
        server_->Url("/h264aac");
        server_->Url("/h264pcmu20");
        server_->Url("/pcmu20");
    }
    static void TearDownTestSuite() { server_.reset(); }
    static std::unique_ptr<RtspServer> server_;
    LongOpenDeadline longOpen_;
};
std::unique_ptr<RtspServer> Misbehaving::server_;

struct OpenCase {
    const char* name;
    RtspProxy::Behaviour first;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class CutOpen : public Misbehaving, public ::testing::WithParamInterface<OpenCase> {};

// The RTSP exchange completes, then nothing that makes a picture comes before the deadline: the
// open fails (nothing to show or record), and the next open of the source that behaves shows
// pictures.
TEST_P(CutOpen, FailsAndTheNextOpenShowsPictures) {
    RtspProxy proxy(server_->Port(), {GetParam().first, RtspProxy::Behaviour{}});
    FrameProbe probe;
    CUrlVideoSession session;
    FFMpegSetOpenTimeoutMs(kShortDeadlineMs);
    EXPECT_EQ(-1, session.VideoInit(&probe, proxy.Url("/h264").c_str(), 0));
    EXPECT_EQ(1, proxy.Connections());

    FFMpegSetOpenTimeoutMs(kDeadlineMs);
    ASSERT_EQ(0, session.VideoInit(&probe, proxy.Url("/h264").c_str(), 0));
    ASSERT_EQ(0, session.SetDecodeEnbale(1));
    EXPECT_TRUE(probe.WaitFrames(5));
    EXPECT_EQ(160, session.GetVideoWidth());
    session.VideoFree();
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CutOpen,
    ::testing::Values(OpenCase{"Trickle",
                               {.mode = Mode::kTrickle, .forMs = 10 * kDeadlineMs, .bytesPerSecond = 100}},
                      OpenCase{"Junk", {.mode = Mode::kJunk, .afterMs = 0, .forMs = 10 * kDeadlineMs}}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// Opened with pictures, then junk instead of the media (bytes keep coming, so the socket never
// times out): the stream ends once no picture came for the deadline, decoded or not.
TEST_F(Misbehaving, StreamWithoutPicturesEnds) {
    for (const int decode : {1, 0}) {
        SCOPED_TRACE(decode);
        RtspProxy proxy(server_->Port(), {{.mode = Mode::kJunk, .afterMs = 1000, .forMs = 10 * kDeadlineMs}});
        FrameProbe probe;
        CUrlVideoSession session;
        ASSERT_EQ(0, session.VideoInit(&probe, proxy.Url("/h264").c_str(), 0));
        ASSERT_EQ(0, session.SetDecodeEnbale(decode));
        FFMpegSetOpenTimeoutMs(kShortDeadlineMs);
        EXPECT_TRUE(WaitFor([&] { return session.IsPlayFinish(); }))
            << "the stream without pictures stays open";
        FFMpegSetOpenTimeoutMs(kDeadlineMs);
        session.VideoFree();
    }
}

// Damaged pictures for several deadlines (the decoder withholds them up to the next key frame):
// the source is alive, the stream stays open and shows pictures again afterwards. (A deadline
// longer than the others: a busy machine must not starve the healthy stream's threads that long.)
TEST_F(Misbehaving, DamagedPicturesKeepTheStreamOpen) {
    constexpr int kDamageDeadlineMs = 2500;
    RtspProxy proxy(server_->Port(),
                    {{.mode = Mode::kCorrupt, .afterMs = 1000, .forMs = 3 * kDamageDeadlineMs}});
    FrameProbe probe;
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, proxy.Url("/h264").c_str(), 0));
    ASSERT_EQ(0, session.SetDecodeEnbale(1));
    ASSERT_TRUE(probe.WaitFrames(5));
    FFMpegSetOpenTimeoutMs(kDamageDeadlineMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 + 3 * kDamageDeadlineMs));
    int before = 0;
    {
        std::lock_guard lock(probe.m);
        before = probe.frames;
    }
    EXPECT_TRUE(probe.WaitFrames(before + 10));
    EXPECT_FALSE(session.IsPlayFinish());
    FFMpegSetOpenTimeoutMs(kDeadlineMs);
    session.VideoFree();
}

// The handshake succeeds and sound comes in 20 ms packets, but no video: the open fails at its
// deadline (longer than 200 sound packets take) and leaves nothing to record into.
TEST_F(Misbehaving, SoundWithoutVideoFailsTheOpenAtItsDeadlineAndRecordsNothing) {
    constexpr int kSoundOnlyDeadlineMs = 6000;
    RtspProxy proxy(server_->Port(), {{.mode = Mode::kDropVideo, .afterMs = 0, .forMs = 10 * kDeadlineMs}});
    FrameProbe probe;
    CUrlVideoSession session;
    FFMpegSetOpenTimeoutMs(kSoundOnlyDeadlineMs);
    EXPECT_EQ(-1, session.VideoInit(&probe, proxy.Url("/h264pcmu20").c_str(), 0));
    FFMpegSetOpenTimeoutMs(kDeadlineMs);
    EXPECT_EQ(AVERROR(ETIMEDOUT), session.LastOpenError());
    EXPECT_EQ(OpenFailure::kNoPicture, session.LastOpenFailure());
    EXPECT_EQ(1, proxy.Connections());
    const std::string path = ::testing::TempDir() + "openfail_sound_only.avi";
    std::filesystem::remove(path);
    EXPECT_EQ(-1, session.StartSaveAvi(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(0, probe.frames.load());
}

struct WhyCase {
    const char* name;
    const char* mount;
    RtspProxy::Behaviour behaviour;  // kForward: straight to the source, no proxy
    bool refused = false;            // nothing listens at the address
    OpenFailure why;
};

void PrintTo(const WhyCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedOpen : public Misbehaving, public ::testing::WithParamInterface<WhyCase> {};

// A failed open says why, as the operator is told it: a source of sound only (its description
// holds no video, or the video never comes), one that sends nothing once the exchange is done,
// and one that cannot be reached. A later good open clears it.
TEST_P(FailedOpen, SaysWhy) {
    const WhyCase& c = GetParam();
    std::unique_ptr<RtspProxy> proxy;
    std::string url = server_->Url(c.mount, true);
    if (c.refused) {
        url = "rtsp://127.0.0.1:" + std::to_string(FreeTcpPort()) + c.mount + "?tcp";
    } else if (c.behaviour.mode != Mode::kForward) {
        proxy =
            std::make_unique<RtspProxy>(server_->Port(), std::vector{c.behaviour, RtspProxy::Behaviour{}});
        url = proxy->Url(c.mount);
    }
    FrameProbe probe;
    CUrlVideoSession session;
    EXPECT_EQ(OpenFailure::kNone, session.LastOpenFailure());
    FFMpegSetOpenTimeoutMs(kShortDeadlineMs);
    EXPECT_EQ(-1, session.VideoInit(&probe, url.c_str(), 0));
    FFMpegSetOpenTimeoutMs(kDeadlineMs);
    EXPECT_EQ(c.why, session.LastOpenFailure());
    if (proxy != nullptr) {
        ASSERT_EQ(0, session.VideoInit(&probe, url.c_str(), 0));
        EXPECT_EQ(OpenFailure::kNone, session.LastOpenFailure());
        session.VideoFree();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, FailedOpen,
    ::testing::Values(WhyCase{"SoundOnlySource", "/pcmu20", {}, false, OpenFailure::kNoPicture},
                      WhyCase{"VideoNeverComes",
                              "/h264pcmu20",
                              {.mode = Mode::kDropVideo, .afterMs = 0, .forMs = 10 * kDeadlineMs},
                              false,
                              OpenFailure::kNoPicture},
                      WhyCase{"NothingComes",
                              "/h264pcmu20",
                              {.mode = Mode::kDrop, .afterMs = 0, .forMs = 10 * kDeadlineMs},
                              false,
                              OpenFailure::kNothingCame},
                      WhyCase{"NobodyListens", "/h264", {}, true, OpenFailure::kNoConnection}),
    [](const ::testing::TestParamInfo<WhyCase>& info) { return std::string(info.param.name); });

struct SilenceCase {
    const char* name;
    Mode mode;  // what stops: the media, or the pictures with the sound going on
};

void PrintTo(const SilenceCase& c, std::ostream* os) {
    *os << c.name;
}

class GoesSilent : public Misbehaving, public ::testing::WithParamInterface<SilenceCase> {};

// The source stops sending pictures without closing (with or without its sound) for longer than
// the deadline, then comes back: the stream ends at the deadline after its last picture, never a
// second deadline later (a picture the demuxer still held, handed out as the reads ended, once
// started the wait again, and a source back before then kept a dead stream open).
TEST_P(GoesSilent, StreamEndsAtTheDeadline) {
    constexpr int kStallDeadlineMs = 3000;
    RtspProxy proxy(server_->Port(),
                    {{.mode = GetParam().mode, .afterMs = 2000, .forMs = kStallDeadlineMs * 8 / 5}});
    FrameProbe probe;
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, proxy.Url("/h264pcmu20").c_str(), 0));
    ASSERT_EQ(0, session.SetDecodeEnbale(1));
    ASSERT_TRUE(probe.WaitFrames(5));
    FFMpegSetOpenTimeoutMs(kStallDeadlineMs);
    const bool ended = WaitFor([&] { return session.IsPlayFinish(); });
    const auto end = std::chrono::steady_clock::now();
    FFMpegSetOpenTimeoutMs(kDeadlineMs);
    ASSERT_TRUE(ended) << "the silent stream stays open";
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - proxy.LastVideoSent()).count();
    EXPECT_GE(ms, kStallDeadlineMs - 250) << "ended before its deadline";
    EXPECT_LT(ms, 2 * kStallDeadlineMs) << "ended a second deadline after the pictures stopped";
    session.VideoFree();
}

INSTANTIATE_TEST_SUITE_P(Sources, GoesSilent,
                         ::testing::Values(SilenceCase{"Everything", Mode::kDrop},
                                           SilenceCase{"PicturesSoundGoesOn", Mode::kDropVideo}),
                         [](const ::testing::TestParamInfo<SilenceCase>& info) {
                             return std::string(info.param.name);
                         });

// Opens that ended at their deadline give the stream's next open a doubled one; a refused
// connection does not, and a successful open returns it to the setting.
TEST_F(Misbehaving, AnOpenThatEndedAtItsDeadlineGivesTheNextOneLonger) {
    const RtspProxy::Behaviour noVideo{.mode = Mode::kDropVideo, .afterMs = 0, .forMs = 10 * kDeadlineMs};
    RtspProxy proxy(server_->Port(), {noVideo, noVideo, RtspProxy::Behaviour{}});
    FrameProbe probe;
    CUrlVideoSession session;
    FFMpegSetOpenTimeoutMs(kShortDeadlineMs);
    EXPECT_EQ(kShortDeadlineMs, session.NextOpenDeadlineMs());
    EXPECT_EQ(-1, session.VideoInit(&probe, proxy.Url("/h264").c_str(), 0));
    EXPECT_EQ(AVERROR(ETIMEDOUT), session.LastOpenError());
    EXPECT_EQ(2 * kShortDeadlineMs, session.NextOpenDeadlineMs());
    EXPECT_EQ(-1, session.VideoInit(&probe, proxy.Url("/h264").c_str(), 0));
    EXPECT_EQ(4 * kShortDeadlineMs, session.NextOpenDeadlineMs());
    const std::string refused = "rtsp://127.0.0.1:" + std::to_string(FreeTcpPort()) + "/h264?tcp";
    EXPECT_EQ(-1, session.VideoInit(&probe, refused.c_str(), 0));
    EXPECT_NE(AVERROR(ETIMEDOUT), session.LastOpenError());
    EXPECT_EQ(4 * kShortDeadlineMs, session.NextOpenDeadlineMs());
    EXPECT_EQ(2, proxy.Connections());

    // The source behaves (the suite's long deadline: a busy machine must not fail it).
    FFMpegSetOpenTimeoutMs(kDeadlineMs);
    ASSERT_EQ(0, session.VideoInit(&probe, proxy.Url("/h264").c_str(), 0));
    session.VideoFree();
    FFMpegSetOpenTimeoutMs(kShortDeadlineMs);
    EXPECT_EQ(kShortDeadlineMs, session.NextOpenDeadlineMs());
    FFMpegSetOpenTimeoutMs(kDeadlineMs);
}

// A camera slow to answer (a slow link, a loaded machine): its replies come only after longer than
// a silent stream's socket time-out. An open cut mid-reply by its deadline counts as one that ended
// at its deadline, however long the deadline has grown, and an open whose deadline outlasts the
// wait opens.
TEST_F(Misbehaving, ACameraSlowToAnswerOpensOnceItsDeadlineOutlastsTheWait) {
    constexpr int kHoldMs = 7000;  // longer than the socket time-out of a silent stream (5 s)
    constexpr int kGrownDeadlineMs = 6000;
    RtspProxy proxy(server_->Port(), {{.mode = Mode::kTrickle,
                                       .afterMs = 0,
                                       .forMs = kHoldMs,
                                       .bytesPerSecond = 0,
                                       .from = RtspProxy::Behaviour::From::kConnection}});
    FrameProbe probe;
    CUrlVideoSession session;
    FFMpegSetOpenTimeoutMs(kGrownDeadlineMs);
    EXPECT_EQ(-1, session.VideoInit(&probe, proxy.Url("/h264").c_str(), 0));
    EXPECT_EQ(AVERROR(ETIMEDOUT), session.LastOpenError()) << "cut mid-reply as if the camera sent junk";
    EXPECT_EQ(2 * kGrownDeadlineMs, session.NextOpenDeadlineMs());

    FFMpegSetOpenTimeoutMs(kDeadlineMs);
    ASSERT_EQ(0, session.VideoInit(&probe, proxy.Url("/h264").c_str(), 0)) << session.LastOpenError();
    ASSERT_EQ(0, session.SetDecodeEnbale(1));
    EXPECT_TRUE(probe.WaitFrames(5));
    session.VideoFree();
    EXPECT_EQ(2, proxy.Connections());
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The video stalls while the sound goes on (the socket never times out) and the decoder is stuck
// in a picture, its queue filling: the stream ends once no new picture came for the deadline,
// with packets still queued, and its recording is closed with the pictures it got.
TEST_F(Misbehaving, StalledVideoEndsTheStreamWhateverItsQueueHolds) {
    RtspProxy proxy(server_->Port(), {{.mode = Mode::kDropVideo, .afterMs = 800, .forMs = 10 * kDeadlineMs}});
    FrameProbe probe;
    std::mutex stuckLock;
    std::condition_variable stuckCond;
    bool stuck = true;
    probe.onFrame = [&](const std::vector<uint8_t>&, int, int) {
        std::unique_lock lock(stuckLock);
        stuckCond.wait(lock, [&] { return !stuck; });
    };
    const auto release = [&] {
        std::lock_guard lock(stuckLock);
        stuck = false;
        stuckCond.notify_all();
    };
    struct Release {
        std::function<void()> f;
        ~Release() { f(); }
    } releaseAtEnd{release};
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, proxy.Url("/h264aac").c_str(), 0));
    const std::string path = ::testing::TempDir() + "openfail_stalled.avi";
    ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
    ASSERT_EQ(0, session.SetDecodeEnbale(1));
    FFMpegSetOpenTimeoutMs(kShortDeadlineMs);
    EXPECT_TRUE(WaitFor([&] { return session.IsPlayFinish(); })) << "the stalled stream stays open";
    FFMpegSetOpenTimeoutMs(kDeadlineMs);
    EXPECT_EQ(1, probe.frames.load()) << "the decoder was stuck in its first picture";
    EXPECT_GT(GetAVPktListElmCount(session.GetContext()), 0)
        << "the stream ended only once its queue emptied";
    release();
    int64_t frames = 0;
    ASSERT_EQ(0, session.StopSaveAvi(&frames));
    EXPECT_GT(frames, 0);
    session.VideoFree();
    const std::string log = path + ".log";
    EXPECT_EQ(0, RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", path, "-map", "0:v",
                             "-f", "null", "-"},
                            log));
    EXPECT_EQ("", ReadAll(log));
}

// The source dies right after a video packet that holds one NAL unit without a picture (a
// delimiter or a parameter set): the demuxer hands that unit over as the last packet. The file
// does not end in it: a full decode says nothing, and every packet decodes to a picture.
TEST_F(Misbehaving, RecordingOfASourceCutMidStreamEndsInAPicture) {
    const std::string dir = ::testing::TempDir() + "openfail_cut";
    std::filesystem::create_directories(dir);
    for (const bool hevc : {false, true}) {
        SCOPED_TRACE(hevc ? "hevc" : "h264");
        RtspProxy proxy(server_->Port(),
                        {{.mode = Mode::kCutAfterNonPicture, .afterMs = 1500, .hevc = hevc}});
        FrameProbe probe;
        CUrlVideoSession session;
        ASSERT_EQ(0, session.VideoInit(&probe, proxy.Url(hevc ? "/h265aud" : "/h264").c_str(), 0));
        const std::string path = dir + (hevc ? "/cut265.avi" : "/cut264.avi");
        ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
        ASSERT_TRUE(WaitFor([&] { return proxy.Cuts() == 1 && session.IsPlayFinish(); }));
        int64_t frames = 0;
        ASSERT_EQ(0, session.StopSaveAvi(&frames));
        session.VideoFree();
        ASSERT_GT(frames, 0);

        const std::string log = path + ".log";
        EXPECT_EQ(0, RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", path, "-map",
                                 "0:v", "-f", "null", "-"},
                                log));
        EXPECT_EQ("", ReadAll(log));
        RunProgram({"ffprobe", "-v", "error", "-count_frames", "-count_packets", "-select_streams", "v:0",
                    "-show_entries", "stream=nb_read_frames,nb_read_packets", "-of", "csv=p=0", path},
                   log);
        EXPECT_EQ(std::to_string(frames) + "," + std::to_string(frames) + "\n", ReadAll(log));
    }
}

}  // namespace
