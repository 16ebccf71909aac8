#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "media/FFMpegContext.h"
#include "session/VideoSession.h"

namespace {
// A live session wired to a context without threads, so the pacing clock can be driven by hand.
template <typename Base>
class PacedSession : public Base {
public:
    PacedSession() {
        ctx_.nTicksPerFrame = 20;
        ctx_.bDecodeEnable = 1;
        ctx_.pSession = this;
        this->m_pContext = &ctx_;
        this->m_bOpened = 1;
        this->SetSmoothStream(1);
    }
    ~PacedSession() override {
        ClearAVPktList(&ctx_);
        this->m_pContext = nullptr;
        this->m_bOpened = 0;
    }
    void Queue(int n) {
        ClearAVPktList(&ctx_);
        AVPacket* p = av_packet_alloc();
        for (int i = 0; i < n; ++i) {
            PushAVPktList(&ctx_, p);
        }
        av_packet_free(&p);
    }
    // Ticks until the condition is signalled; the tick count, or -1 after 1000 ticks.
    int TicksToSignal() {
        for (int t = 1; t <= 1000; ++t) {
            this->SendVideoCond();
            OsMutexLock(this->m_pPaceMutex);
            const int r = OsCondTimedWait(this->m_pPaceCond, this->m_pPaceMutex, 0);
            OsMutexUnlock(this->m_pPaceMutex);
            if (r == 0) {
                return t;
            }
        }
        return -1;
    }
    FFMpegContext ctx_;
};

TEST(Pacing, SteadyQueueKeepsTheMeasuredInterval) {
    PacedSession<CUrlVideoSession> s;
    s.Queue(7);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(20, s.TicksToSignal());
    }
}

TEST(Pacing, ShortQueueSlowsDownLongQueueSpeedsUp) {
    struct Case {
        int mode;
        int queued;
        std::vector<int> intervals;
    };
    const Case cases[] = {
        {1, 3, {20, 21, 22, 23}},   // 4 or fewer: one tick slower each frame
        {1, 11, {20, 19, 18, 17}},  // more than 10: one tick faster
        {2, 9, {20, 21, 22}},       // mode 2 thresholds: 9 or fewer
        {2, 15, {20, 20, 20}},     {2, 21, {20, 19, 18}},
    };
    for (const Case& c : cases) {
        PacedSession<CUrlVideoSession> s;
        s.SetSmoothStream(c.mode);
        s.Queue(c.queued);
        for (int expected : c.intervals) {
            EXPECT_EQ(expected, s.TicksToSignal()) << "mode " << c.mode << " queued " << c.queued;
        }
    }
}

TEST(Pacing, OffOrDecodingDisabledOrFileSessionNeverSignals) {
    {
        PacedSession<CUrlVideoSession> s;
        s.SetSmoothStream(0);
        EXPECT_EQ(-1, s.TicksToSignal());
    }
    {
        PacedSession<CUrlVideoSession> s;
        s.ctx_.bDecodeEnable = 0;
        EXPECT_EQ(-1, s.TicksToSignal());
    }
    PacedSession<CFileVideoSession> f;
    EXPECT_EQ(-1, f.TicksToSignal());
    // A file session's decoder never waits for the clock (a live one waits up to a second for it).
    const auto t0 = std::chrono::steady_clock::now();
    CVideoSession::SessionPaceWait(&f.ctx_);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
}

TEST(Pacing, ClosedSessionRefuses) {
    CUrlVideoSession s;
    EXPECT_EQ(-1, s.SendVideoCond());
    EXPECT_EQ(-1, s.SetSmoothStream(1));  // kept for the next open
    EXPECT_EQ(-1, s.GetVideoWidth());
    EXPECT_EQ(-1, s.SetDecodeEnbale(1));
    EXPECT_EQ(-1, s.VideoFree());
    EXPECT_EQ(-1, s.StartSaveAvi("/tmp/x.avi"));
    EXPECT_EQ(0, s.GetSaveAviDurationSec());
    CFileVideoSession f;
    EXPECT_EQ(-1, f.GetCurrTime());
    EXPECT_EQ(-1, f.NextStep(1, 0));
    EXPECT_EQ(-1, f.SetSpeedLevel(1));
}

TEST(Pacing, CurrentTimeFromTheLastTimestamp) {
    PacedSession<CFileVideoSession> f;
    f.ctx_.nFrameRateNum = 2499;
    f.ctx_.nFrameRateDen = 100;
    f.ctx_.nDuration = 20;
    f.ctx_.nLastVideoPts = 250;
    EXPECT_EQ(10, f.GetCurrTime());
    f.ctx_.nLastVideoPts = 100001;
    EXPECT_EQ(-1, f.GetCurrTime());
    f.ctx_.nLastVideoPts = -5;
    EXPECT_EQ(-1, f.GetCurrTime());
}
}  // namespace
