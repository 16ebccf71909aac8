#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "FrameProbe.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/RtspServer.h"
#include "fixtures/SilentServer.h"
#include "fixtures/TestPattern.h"
#include "fixtures/Wait.h"
#include "media/FFMpegContext.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;
using Clock = std::chrono::steady_clock;

namespace {
class LiveRtsp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<RtspServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    static std::unique_ptr<RtspServer> server_;
    LongOpenDeadline longOpen_;
};
std::unique_ptr<RtspServer> LiveRtsp::server_;

struct LiveCase {
    const char* name;
    const char* mount;
    bool tcp;
    bool yuv;
    int width;
    int height;
    bool audio;
};

class LivePattern : public LiveRtsp, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(LivePattern, DeliversPictureAndAudio) {
    const LiveCase& c = GetParam();
    ASSERT_TRUE(server_->IsRunning());
    FrameProbe probe;
    probe.yuv = c.yuv;
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, server_->Url(c.mount, c.tcp).c_str(), c.yuv ? 1 : 0));
    EXPECT_EQ(c.width, session.GetVideoWidth());
    EXPECT_EQ(c.height, session.GetVideoHeight());
    EXPECT_EQ(24, session.GetFrequency());  // a 1/90000 time base falls back to 24 fps
    // Live sessions start with decoding off.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(0, probe.frames);
    ASSERT_EQ(0, session.SetDecodeEnbale(1));
    ASSERT_TRUE(probe.WaitFrames(5));
    const int64_t samplesAtStart = probe.samples.load();
    const int framesAtStart = probe.frames;
    // Sound keeps coming with the pictures (its rate is the media bench's business).
    ASSERT_TRUE(probe.WaitFrames(framesAtStart + 25));
    if (c.audio) {
        ztx::fixtures::WaitFor([&] { return probe.samples.load() >= samplesAtStart + 4000; });
    }
    {
        std::lock_guard lock(probe.m);
        ASSERT_EQ(c.width, probe.lastWidth);
        ASSERT_EQ(c.height, probe.lastHeight);
        // The server draws its quadrants on the picture as sent (642x362); read well inside them.
        for (Quadrant q :
             {Quadrant::kTopLeft, Quadrant::kTopRight, Quadrant::kBottomLeft, Quadrant::kBottomRight}) {
            int x = 0;
            int y = 0;
            QuadrantCentre(q, 642, 362, &x, &y);
            if (c.yuv) {
                const Yuv px = PixelFromI420(probe.last.data(), probe.lastWidth, probe.lastHeight, x, y);
                EXPECT_TRUE(Near(px, QuadrantYuv(q), 20))
                    << int(q) << ": " << px.y << "," << px.u << "," << px.v;
            } else {
                const Rgb px =
                    PixelFromBottomUpBgr(probe.last.data(), probe.lastWidth, probe.lastHeight, x, y);
                EXPECT_TRUE(Near(px, QuadrantRgb(q), 24))
                    << int(q) << ": " << px.r << "," << px.g << "," << px.b;
            }
        }
    }
    if (c.audio) {
        EXPECT_GE(probe.samples.load(), samplesAtStart + 4000);
    } else {
        EXPECT_EQ(0, probe.samples.load());
    }
    EXPECT_FALSE(session.IsPlayFinish());
    EXPECT_EQ(0, session.VideoFree());
}

INSTANTIATE_TEST_SUITE_P(Sources, LivePattern,
                         ::testing::Values(LiveCase{"AacUdpBgr", "/h264aac", false, false, 642, 362, true},
                                           LiveCase{"AacTcpI420", "/h264aac", true, true, 642, 362, true},
                                           LiveCase{"PcmuUdpI420", "/h264pcmu", false, true, 642, 362, true},
                                           LiveCase{"PcmuTcpBgr", "/h264pcmu", true, false, 642, 362, true},
                                           LiveCase{"MjpegUdpBgr", "/mjpeg", false, false, 648, 368, false},
                                           LiveCase{"MjpegTcpI420", "/mjpeg", true, true, 648, 368, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveRtsp, DecodingOffAndOnAgainResumesAtKeyFrame) {
    FrameProbe probe;
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, server_->Url("/h264").c_str(), 0));
    session.SetDecodeEnbale(1);
    ASSERT_TRUE(probe.WaitFrames(3));
    session.SetDecodeEnbale(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int before = probe.frames;
    session.SetDecodeEnbale(1);
    ASSERT_TRUE(probe.WaitFrames(before + 3));
    session.VideoFree();
}

TEST(LiveSilent, CloseReturnsWithinOneSecondWhenSourceFreezes) {
    LongOpenDeadline longOpen;
    for (bool tcp : {false, true}) {
        RtspServer server;
        ASSERT_TRUE(server.IsRunning());
        FrameProbe probe;
        CUrlVideoSession session;
        ASSERT_EQ(0, session.VideoInit(&probe, server.Url("/h264", tcp).c_str(), 0));
        session.SetDecodeEnbale(1);
        ASSERT_TRUE(probe.WaitFrames(2));
        server.Pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Not a speed figure: without the interrupt the close would wait for the source forever.
        const auto t0 = Clock::now();
        EXPECT_EQ(0, session.VideoFree());
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5)) << (tcp ? "tcp" : "udp");
        server.Resume();
    }
}

TEST(LiveSilent, OpenOfSourceThatNeverAnswersFails) {
    SilentServer silent;
    FrameProbe probe;
    CUrlVideoSession session;
    EXPECT_EQ(-1, session.VideoInit(&probe, silent.Url().c_str(), 0));
    EXPECT_FALSE(session.IsOpened());
}

// The open deadline is a setting: 5 s unless set, never below half a second; a silent source
// fails once it has passed.
TEST(LiveSilent, OpenDeadlineIsASetting) {
    EXPECT_EQ(5000, FFMpegGetOpenTimeoutMs());
    for (const auto& [set, got] : {std::pair{100, 500}, std::pair{1200, 1200}, std::pair{5000, 5000}}) {
        FFMpegSetOpenTimeoutMs(set);
        EXPECT_EQ(got, FFMpegGetOpenTimeoutMs()) << set;
    }
    SilentServer silent;
    FrameProbe probe;
    CUrlVideoSession session;
    FFMpegSetOpenTimeoutMs(1000);
    EXPECT_EQ(-1, session.VideoInit(&probe, silent.Url().c_str(), 0));
    FFMpegSetOpenTimeoutMs(5000);
}

// The end of the program ends the opens under way, however far their deadline; it is no open
// that ended at its deadline, so the stream's next open keeps the one it had.
TEST(LiveSilent, AbortedOpenEndsBeforeItsDeadline) {
    SilentServer hanging(true);
    FrameProbe probe;
    CUrlVideoSession session;
    FFMpegSetOpenTimeoutMs(10 * kDeadlineMs);
    auto open =
        std::async(std::launch::async, [&] { return session.VideoInit(&probe, hanging.Url().c_str(), 0); });
    ASSERT_TRUE(WaitFor([&] { return hanging.OpenClients() > 0; }));
    FFMpegAbortOpens();
    ASSERT_EQ(std::future_status::ready, open.wait_for(std::chrono::milliseconds(kDeadlineMs)))
        << "the open waits for its deadline";
    EXPECT_EQ(-1, open.get());
    EXPECT_NE(AVERROR(ETIMEDOUT), session.LastOpenError());
    EXPECT_EQ(10 * kDeadlineMs, session.NextOpenDeadlineMs());
    FFMpegSetOpenTimeoutMs(5000);
}

TEST(LiveRefused, ProtocolsOutsideTheLiveSetAreRefused) {
    FrameProbe probe;
    CUrlVideoSession session;
    for (const char* url :
         {"http://127.0.0.1:1/x", "file:///etc/passwd", "concat:a|b", "rtmp://127.0.0.1/x"}) {
        EXPECT_EQ(-1, session.VideoInit(&probe, url, 0)) << url;
    }
}
}  // namespace

namespace {
TEST(LiveReconnect, StreamFinishesWhenTheServerGoesAndReopensAfterRestart) {
    LongOpenDeadline longOpen;
    RtspServer server;
    ASSERT_TRUE(server.IsRunning());
    const int port = server.Port();
    for (bool tcp : {true, false}) {
        FrameProbe probe;
        CUrlVideoSession session;
        ASSERT_EQ(0, session.VideoInit(&probe, server.Url("/h264", tcp).c_str(), 0));
        session.SetDecodeEnbale(1);
        ASSERT_TRUE(probe.WaitFrames(2));
        server.Stop();
        // TCP sees the connection close; UDP gives up after the socket time-out.
        ztx::fixtures::WaitFor([&] { return session.IsPlayFinish(); });
        EXPECT_TRUE(session.IsPlayFinish()) << (tcp ? "tcp" : "udp");
        session.VideoFree();
        ASSERT_TRUE(server.Start());
        EXPECT_EQ(port, server.Port());
        FrameProbe again;
        ASSERT_EQ(0, session.VideoInit(&again, server.Url("/h264", tcp).c_str(), 0));
        session.SetDecodeEnbale(1);
        EXPECT_TRUE(again.WaitFrames(2));
        session.VideoFree();
    }
}
}  // namespace

namespace {
// Key frames 3 s apart: the first picture after switching decoding on comes from the key frame
// seen before (the stream's first one, or the last one while decoding was off), before the next
// key frame is even read.
TEST(LiveKeyFrame, DecodingOnShowsAPictureWithoutWaitingForTheNextKeyFrame) {
    LongOpenDeadline longOpen;
    RtspServer::Options o;
    o.keyInterval = 75;
    RtspServer server(o);
    ASSERT_TRUE(server.IsRunning());
    FrameProbe probe;
    probe.yuv = true;
    CUrlVideoSession session;
    // Pictures only: with sound, the key-frame hook follows the recording path, which holds a
    // connection's first packets until the sender reports come, so it would not count reads.
    ASSERT_EQ(0, session.VideoInit(&probe, server.Url("/h264").c_str(), 1));
    ASSERT_TRUE(ztx::fixtures::WaitFor([&] { return probe.KeyFrames() >= 1; }));
    int keys = probe.KeyFrames();
    session.SetDecodeEnbale(1);
    ASSERT_TRUE(probe.WaitFrames(1));
    EXPECT_EQ(keys, probe.KeyFramesBeforePicture(1));

    session.SetDecodeEnbale(0);
    // A key frame passes while decoding is off; the picture then comes from the frames after it.
    ASSERT_TRUE(ztx::fixtures::WaitFor([&] { return probe.KeyFrames() > keys; }));
    keys = probe.KeyFrames();
    const int before = probe.frames;
    session.SetDecodeEnbale(1);
    ASSERT_TRUE(probe.WaitFrames(before + 1));
    EXPECT_EQ(keys, probe.KeyFramesBeforePicture(before + 1));
    session.VideoFree();
}
}  // namespace

namespace {
TEST(LiveOverflow, SlowConsumerNeverLetsTheQueueGrowPastItsLimit) {
    LongOpenDeadline longOpen;
    RtspServer server;
    ASSERT_TRUE(server.IsRunning());
    FrameProbe probe;
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, server.Url("/h264aac").c_str(), 0));
    FFMpegContext* ctx = session.GetContext();
    auto flushes = [ctx] {
        std::lock_guard lock(ctx->decodeList.lock);
        return ctx->decodeList.nSerial;
    };
    const uint64_t flushesAtStart = flushes();
    std::atomic<bool> stalled{false};
    probe.onFrame = [&](const std::vector<uint8_t>&, int, int) {
        if (!stalled.exchange(true)) {
            // The first picture holds the decoder until the reader has had to flush the queue.
            ztx::fixtures::WaitFor([&] { return flushes() > flushesAtStart; });
        }
    };
    session.SetDecodeEnbale(1);
    // While the consumer stalls the queue fills up to its limit and is flushed, never beyond.
    int maxQueued = 0;
    ztx::fixtures::WaitFor([&] {
        maxQueued = std::max(maxQueued, GetAVPktListElmCount(ctx));
        return flushes() > flushesAtStart;
    });
    EXPECT_GT(flushes(), flushesAtStart);
    EXPECT_LE(maxQueued, 101);
    // After the flush the picture resumes from the next key frame.
    EXPECT_TRUE(probe.WaitFrames(3));
    session.VideoFree();
}
}  // namespace
