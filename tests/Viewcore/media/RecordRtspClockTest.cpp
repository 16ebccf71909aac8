// Recordings of real RTSP sources keep their time: a stretch without data on a connection that
// lives on stays in the file as time, and a flash keeps its tone over every connection, whatever
// FFmpeg's reader does to the stamps when the sender's reports come.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AviProbe.h"
#include "fixtures/AviTimeline.h"
#include "fixtures/MediaClips.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/RecordSplitter.h"
#include "fixtures/RtspProxy.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;

namespace {
ClipOptions FlashTone(int seconds) {
    ClipOptions opts;
    opts.pattern = ClipOptions::Pattern::kFlashTone;
    opts.audio = ClipOptions::Audio::kPcm16;
    opts.audioRate = 8000;
    opts.width = 160;
    opts.height = 96;
    opts.seconds = seconds;
    opts.keyInterval = 25;
    opts.container = "mkv";
    return opts;
}

// Each flash (from `from` on) has its tone within one frame (40 ms), past the decoder's first moments.
void ExpectTonesWithFlashes(const AviTimeline& t, double from = 0) {
    for (double f : t.Flashes()) {
        if (f < from || f + 0.1 > t.soundSeconds) {
            continue;
        }
        const auto near = std::min_element(t.tones.begin(), t.tones.end(), [&](double a, double b) {
            return std::fabs(a - f) < std::fabs(b - f);
        });
        ASSERT_NE(t.tones.end(), near) << "no tones";
        EXPECT_NEAR(f, *near, 0.04) << "the tone of the flash at " << f;
    }
}

// A source whose data stops for a while (the proxy drops it) while its connection stays open:
// the files keep that time, the picture held and the sound silent. Every file starts at a flash
// (a key frame each whole second) and every flash after the stretch stays at a whole second, with
// its tone; the files' spans add up to whole seconds (a stretch of 1.5 s or 7.5 s cut out would
// leave half of one), and each is named by its span.
TEST(RecordRtspClock, DataThatStopsWhileTheConnectionLivesIsKeptAsTime) {
    for (const int dropMs : {1500, 7500}) {
        SCOPED_TRACE(std::to_string(dropMs) + " ms without data");
        RtspServer::Options o;
        o.clip = MakeClip(FlashTone(16));
        ASSERT_FALSE(o.clip.empty());
        RtspServer server(o);
        ASSERT_TRUE(server.IsRunning());
        RtspProxy::Behaviour drop;
        drop.mode = RtspProxy::Mode::kDrop;
        drop.afterMs = 4500;
        drop.forMs = dropMs;
        RtspProxy proxy(server.Port(), {drop});
        LongOpenDeadline longOpen;
        RecordSplitter splitter(MakeTempDir("record_rtsp_drop"), 2);
        CUrlVideoSession session;
        ASSERT_EQ(0, session.VideoInit(&splitter, proxy.Url("/clip").c_str(), 0));
        ASSERT_TRUE(splitter.Start(session));
        ASSERT_TRUE(WaitFor([&] { return session.IsPlayFinish(); }));
        const std::vector<RecordedFile> files = splitter.Stop();
        session.VideoFree();
        ASSERT_GE(files.size(), 2u);
        EXPECT_EQ(1, proxy.Connections());
        double total = 0;
        for (const RecordedFile& r : files) {
            SCOPED_TRACE(r.path);
            const AviTimeline t = ReadAviTimeline(r.path);
            ASSERT_FALSE(t.pictures.empty());
            const double video = StreamDurations(r.path).first;
            EXPECT_EQ(static_cast<int>(video) + 1, r.seconds);
            for (double f : t.Flashes()) {
                EXPECT_NEAR(std::round(f), f, 0.0101) << "flash at " << f;
            }
            ExpectTonesWithFlashes(t);
            total += video;
        }
        EXPECT_NEAR(std::round(total), total, 0.05);
    }
}

// A link that holds the sound back for longer than the writer keeps sound apart from its
// pictures (5 s) and then lets it through at once while the pictures go on (a starved sender or
// reader under a load spike): the sound goes in at its place, not as silence, every flash keeping
// its tone. (A file that ends while its sound is held: RecordClock's SoundLate7sOverASplitAac.)
TEST(RecordRtspClock, SoundHeldBackByTheLinkGoesInAtItsPlace) {
    RtspServer::Options o;
    o.clip = MakeClip(FlashTone(14));
    ASSERT_FALSE(o.clip.empty());
    RtspServer server(o);
    ASSERT_TRUE(server.IsRunning());
    RtspProxy::Behaviour hold;
    hold.mode = RtspProxy::Mode::kHoldSound;
    hold.afterMs = 2500;
    hold.forMs = 7000;
    RtspProxy proxy(server.Port(), {hold});
    LongOpenDeadline longOpen;
    const std::string path = MakeTempDir("record_rtsp_held_sound") + "/whole.avi";
    RecordSplitter owner(path, 1000);  // an owner that does not split (never started)
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&owner, proxy.Url("/clip").c_str(), 0));
    ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
    ASSERT_TRUE(WaitFor([&] { return session.IsPlayFinish(); }));
    EXPECT_EQ(0, session.StopSaveAvi());
    session.VideoFree();
    const AviTimeline t = ReadAviTimeline(path);
    ASSERT_FALSE(t.pictures.empty());
    // A file begun while the stream runs lacks the sound read just before its start.
    ExpectTonesWithFlashes(t, 1.0);
}

// The same source recorded over two connections at once, each split into files: in every file
// of both each flash has its tone within a frame, so both agree with the source and each other.
TEST(RecordRtspClock, TwoConnectionsAtOnceKeepEachToneWithItsFlash) {
    RtspServer::Options o;
    o.clip = MakeClip(FlashTone(12));
    ASSERT_FALSE(o.clip.empty());
    RtspServer server(o);
    ASSERT_TRUE(server.IsRunning());
    LongOpenDeadline longOpen;
    std::vector<std::unique_ptr<RecordSplitter>> splitters;
    std::vector<std::unique_ptr<CUrlVideoSession>> sessions;
    for (int i = 0; i < 2; ++i) {
        splitters.push_back(std::make_unique<RecordSplitter>(MakeTempDir("record_rtsp_two"), 3.5));
        sessions.push_back(std::make_unique<CUrlVideoSession>());
        ASSERT_EQ(0,
                  sessions.back()->VideoInit(splitters.back().get(), server.Url("/clip", true).c_str(), 0));
        ASSERT_TRUE(splitters.back()->Start(*sessions.back()));
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("connection " + std::to_string(i));
        ASSERT_TRUE(WaitFor([&] { return sessions[i]->IsPlayFinish(); }));
        const std::vector<RecordedFile> files = splitters[i]->Stop();
        sessions[i]->VideoFree();
        ASSERT_GE(files.size(), 2u);
        for (const RecordedFile& r : files) {
            SCOPED_TRACE(r.path);
            ExpectTonesWithFlashes(ReadAviTimeline(r.path));
        }
    }
}
}  // namespace
