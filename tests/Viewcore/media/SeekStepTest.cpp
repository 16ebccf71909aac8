#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FrameProbe.h"
#include "fixtures/MediaClips.h"
#include "fixtures/TestPattern.h"
#include "fixtures/Wait.h"
#include "media/FFMpegContext.h"
#include "media/StepPictureHook.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;

namespace {
// Plays a 10 s clip (25 fps, key frame every second), paused, and reads the frame counter from
// each delivered picture.
class SeekStep : public ::testing::Test {
protected:
    void SetUp() override {
        ClipOptions opts;
        opts.seconds = 10;
        clip_ = MakeClip(opts);
        ASSERT_FALSE(clip_.empty());
        probe_.yuv = true;
        ASSERT_EQ(0, session_.VideoInit(&probe_, clip_.c_str(), 1));
        ASSERT_TRUE(probe_.WaitFrames(1));
        session_.Pause();
        ASSERT_TRUE(WaitResting());
    }
    // The decoder has delivered whatever it had started and waits out the pause.
    bool WaitResting() {
        FFMpegContext* ctx = session_.GetContext();
        return ztx::fixtures::WaitFor(
            [&] { return ctx->bDecoderResting.load() != 0 && ctx->bStepPending.load() == 0; });
    }
    void TearDown() override { session_.VideoFree(); }

    // Runs the request, waits for the one picture it brings and returns its frame number (mod 100).
    template <class Request>
    int ShownAfter(Request request) {
        const int before = Shown();  // taken first: the picture may come before request returns
        request();
        if (!probe_.WaitFrames(before + 1) || !WaitResting()) {
            return -1;
        }
        std::lock_guard lock(probe_.m);
        EXPECT_EQ(before + 1, probe_.frames) << "exactly one picture per request";
        int x = 0;
        int y = 0;
        QuadrantCentre(Quadrant::kTopLeft, probe_.lastWidth, probe_.lastHeight, &x, &y);
        return FrameFromMarkerLuma(
            PixelFromI420(probe_.last.data(), probe_.lastWidth, probe_.lastHeight, x, y).y);
    }
    int Shown() {
        std::lock_guard lock(probe_.m);
        return probe_.frames;
    }

    std::string clip_;
    FrameProbe probe_;
    CFileVideoSession session_;
};

TEST_F(SeekStep, SeekLandsOnTheExactFrame) {
    struct Case {
        int seconds;
        int frame;  // mod 100
    };
    for (const Case& c : {Case{6, 50}, Case{3, 75}, Case{0, 0}, Case{9, 25}}) {
        EXPECT_EQ(c.frame, ShownAfter([&] { ASSERT_EQ(0, session_.SeekTime(c.seconds)); }))
            << c.seconds << " s";
        EXPECT_EQ(c.seconds, session_.GetCurrTime());
    }
}

TEST_F(SeekStep, StepsForwardAndBackOneFrame) {
    ASSERT_EQ(0, ShownAfter([&] { ASSERT_EQ(0, session_.SeekTime(4)); }));  // frame 100
    const int forward[] = {1, 2, 3};
    for (int expected : forward) {
        EXPECT_EQ(expected, ShownAfter([&] { ASSERT_EQ(1, session_.NextStep(1, 0)); }));
    }
    // Back across the key frame at 100 to 99.
    for (int expected : {2, 1, 0, 99, 98}) {
        EXPECT_EQ(expected, ShownAfter([&] { ASSERT_EQ(1, session_.LastStep(1, 0)); }));
    }
    EXPECT_EQ(23, ShownAfter([&] { ASSERT_EQ(1, session_.NextStep(1, 1)); }));  // 98 + 25 = 123
}

TEST_F(SeekStep, StepPastTheEndStopsOnTheLastFrame) {
    ASSERT_EQ(25, ShownAfter([&] { ASSERT_EQ(0, session_.SeekTime(9)); }));
    EXPECT_EQ(49, ShownAfter([&] { ASSERT_EQ(1, session_.NextStep(5, 1)); }));  // frame 249, the last one
}

TEST_F(SeekStep, SeekAtOrPastTheEndShowsTheLastFrameAndThePlayerGoesOn) {
    struct Case {
        const char* what;
        int seconds;  // 0: a frame step back instead
        int frame;    // mod 100
    };
    for (const Case& c : {Case{"the duration", 10, 49}, Case{"past it", 30, 49}, Case{"step back", 0, 48},
                          Case{"the duration again", 10, 49}, Case{"back into the file", 3, 75}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.frame, ShownAfter([&] {
                      if (c.seconds > 0) {
                          ASSERT_EQ(0, session_.SeekTime(c.seconds));
                      } else {
                          ASSERT_EQ(1, session_.LastStep(1, 0));
                      }
                  }));
    }
    // Playing on from there.
    const int before = Shown();
    session_.Resume();
    EXPECT_TRUE(probe_.WaitFrames(before + 10));
}

TEST_F(SeekStep, SecondStepWhileFirstPendingIsRefused) {
    FFMpegContext* ctx = session_.GetContext();
    ASSERT_NE(nullptr, ctx);
    ctx->bStepPending = 1;  // a step not shown yet
    EXPECT_EQ(-1, FFMpegNextStep(ctx, 1, 0));
    EXPECT_EQ(-1, FFMpegLastStep(ctx, 1, 0));
    ctx->bStepPending = 0;
}

// Holds the decoder at the first picture of frame 100 or later that a step withholds, until
// Release: the step is then under way for certain, however fast or slow the machine.
struct StepLatch {
    std::mutex m;
    std::condition_variable cv;
    FFMpegContext* ctx = nullptr;
    bool armed = false;
    bool held = false;
    int64_t heldAt = -1;

    static StepLatch* s_current;
    static void Hook(FFMpegContext* ctx, int64_t frameNo) { s_current->Hold(ctx, frameNo); }

    void Hold(FFMpegContext* c, int64_t frameNo) {
        std::unique_lock lock(m);
        if (c != ctx || !armed || frameNo < 100) {
            return;
        }
        armed = false;
        held = true;
        heldAt = frameNo;
        cv.notify_all();
        cv.wait(lock, [this] { return !held; });
    }
    void Arm() {
        std::lock_guard lock(m);
        armed = true;
    }
    bool WaitHeld() {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(kDeadlineMs), [this] { return held; });
    }
    void Release() {
        std::lock_guard lock(m);
        armed = false;
        held = false;
        cv.notify_all();
    }
};
StepLatch* StepLatch::s_current = nullptr;

// Installs the latch for one test; lets a held decoder go and removes the hook however it ends.
class HeldStep {
public:
    explicit HeldStep(FFMpegContext* ctx) {
        latch.ctx = ctx;
        StepLatch::s_current = &latch;
        SetStepPictureHook(&StepLatch::Hook);
    }
    ~HeldStep() {
        latch.Release();
        SetStepPictureHook(nullptr);
    }
    StepLatch latch;
};

// A seek back while a long step forward is still being decoded: the step's pictures come from
// the old position and must not stand in for the seek's frame. (One key frame in ten seconds, so
// the step decodes some 200 pictures before its own.)
TEST(SeekDuringStep, ShowsTheSeeksFrameNotOneFromTheStep) {
    ClipOptions opts;
    opts.seconds = 10;
    opts.keyInterval = 250;
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    FrameProbe probe;
    probe.yuv = true;
    CFileVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, clip.c_str(), 1));
    FFMpegContext* ctx = session.GetContext();
    HeldStep step(ctx);
    const auto resting = [&] {
        return WaitFor([&] { return ctx->bDecoderResting.load() != 0 && ctx->bStepPending.load() == 0; });
    };
    const auto shown = [&] {
        std::lock_guard lock(probe.m);
        return probe.frames.load();
    };
    const auto marker = [&] {
        std::lock_guard lock(probe.m);
        int x = 0;
        int y = 0;
        QuadrantCentre(Quadrant::kTopLeft, probe.lastWidth, probe.lastHeight, &x, &y);
        return FrameFromMarkerLuma(
            PixelFromI420(probe.last.data(), probe.lastWidth, probe.lastHeight, x, y).y);
    };
    ASSERT_TRUE(probe.WaitFrames(1));
    session.Pause();
    ASSERT_TRUE(resting());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        int before = shown();
        ASSERT_EQ(0, session.SeekTime(2));  // frame 50
        ASSERT_TRUE(probe.WaitFrames(before + 1));
        ASSERT_TRUE(resting());
        ASSERT_EQ(50, marker());
        before = shown();
        step.latch.Arm();
        ASSERT_EQ(1, session.NextStep(6, 1));  // frame 200, decoded from the key frame at 0
        // The step's decoding held past frame 100: a seek back to 25 now.
        ASSERT_TRUE(step.latch.WaitHeld()) << "the step never decoded past frame 100";
        EXPECT_LT(step.latch.heldAt, 200);
        ASSERT_EQ(0, session.SeekTime(1));
        step.latch.Release();
        ASSERT_TRUE(probe.WaitFrames(before + 1));
        ASSERT_TRUE(resting());
        EXPECT_EQ(before + 1, shown()) << "one picture for the seek";
        EXPECT_EQ(25, marker());
        EXPECT_EQ(1, session.GetCurrTime());
    }
    session.VideoFree();
}

TEST(SeekShortFile, SeekInFileShorterThanFiveSecondsIsIgnored) {
    ClipOptions opts;
    opts.seconds = 4;
    const std::string clip = MakeClip(opts);
    FrameProbe probe;
    CFileVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, clip.c_str(), 1));
    EXPECT_EQ(0, FFMpegSeekTime(session.GetContext(), 2));
    EXPECT_EQ(0, session.GetContext()->bSeekPending.load());
    session.VideoFree();
}

TEST(FileSession, PlaysToTheEndAndFinishes) {
    ClipOptions opts;
    opts.seconds = 1;
    opts.audio = ClipOptions::Audio::kPcmu;
    const std::string clip = MakeClip(opts);
    FrameProbe probe;
    CFileVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, clip.c_str(), 0));
    ASSERT_TRUE(ztx::fixtures::WaitFor([&] { return session.IsPlayFinish(); }));
    EXPECT_EQ(25, probe.frames);
    EXPECT_NEAR(8000, probe.samples.load(), 400);
    session.VideoFree();
}

TEST(FileSession, RefusesWhatIsNotALocalAviFile) {
    ClipOptions opts;
    opts.container = "mkv";
    const std::string mkv = MakeClip(opts);
    FrameProbe probe;
    CFileVideoSession session;
    for (const std::string& src :
         {mkv, std::string("/nonexistent/x.avi"), std::string("http://127.0.0.1:1/a.avi")}) {
        EXPECT_EQ(-1, session.VideoInit(&probe, src.c_str(), 0)) << src;
    }
}
}  // namespace
