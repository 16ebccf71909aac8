// Recordings of real RTSP sources keep their time: a stretch without data on a connection that
// lives on stays in the file as time, and a flash keeps its tone over every connection, whatever
// FFmpeg's reader does to the stamps when the sender's reports come.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AviProbe.h"
#include "FrameProbe.h"
#include "RecordCount.h"
#include "fixtures/AviTimeline.h"
#include "fixtures/MediaClips.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/ProbedFrames.h"
#include "fixtures/RecordSplitter.h"
#include "fixtures/RtspProxy.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"
#include "fixtures/WriterClip.h"
#include "manager/IpCameraManager.h"
#include "media/FFMpegContext.h"
#include "media/SenderSync.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;

namespace {
// The tone nearest to each flash from `from` on, less the flash (seconds).
std::vector<double> ToneOffsets(const AviTimeline& t, double from = 0) {
    std::vector<double> out;
    for (double f : t.Flashes()) {
        if (f < from || f + 0.1 > t.soundSeconds) {
            continue;
        }
        const auto near = std::min_element(t.tones.begin(), t.tones.end(), [&](double a, double b) {
            return std::fabs(a - f) < std::fabs(b - f);
        });
        if (near != t.tones.end()) {
            out.push_back(*near - f);
        }
    }
    return out;
}

// Each flash has its tone within one frame (40 ms), past the decoder's first moments.
void ExpectTonesWithFlashes(const AviTimeline& t, double from = 0) {
    const std::vector<double> offsets = ToneOffsets(t, from);
    ASSERT_FALSE(offsets.empty()) << "no flash with a tone";
    for (size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_NEAR(0, offsets[i], 0.04)
            << "a tone off its flash (" << i + 1 << " of " << offsets.size() << ")";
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
        o.clip = MakeClip(RtspFlashToneClip(16));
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

// FFmpeg's RTSP reader hands out a stream's first picture without a stamp, and the joining of a
// picture's parts passes it on only when the next one starts: a low-rate camera's first picture
// still stands for the time until its second (it was written 40 ms before it), also when a link
// or a loaded reader brings the second one late.
TEST(RecordRtspClock, ALowRateCamerasFirstPictureKeepsItsTime) {
    struct Case {
        int fps;
        const char* mount;  // "/clip" has sound: the recording waits for the sender reports
        bool secondLate;    // the link holds the second picture back for 0.3 s
    };
    for (const Case c : {Case{1, "/clip", false}, Case{2, "/h264", false}, Case{2, "/h264", true}}) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps " + c.mount + (c.secondLate ? " second late" : ""));
        RtspServer::Options o;
        o.fps = c.fps;
        o.keyInterval = c.fps;
        ClipOptions clip = RtspFlashToneClip(5);
        clip.fps = c.fps;
        clip.keyInterval = c.fps;
        o.clip = MakeClip(clip);
        ASSERT_FALSE(o.clip.empty());
        RtspServer server(o);
        ASSERT_TRUE(server.IsRunning());
        RtspProxy::Behaviour late;
        late.mode = c.secondLate ? RtspProxy::Mode::kHoldVideo : RtspProxy::Mode::kForward;
        late.afterMs = 300;  // the second picture, due at 500 ms, comes at 800 ms
        late.forMs = 500;
        RtspProxy proxy(server.Port(), {late});
        LongOpenDeadline longOpen;
        const std::string path = MakeTempDir("record_rtsp_first") + "/whole.avi";
        RecordSplitter owner(path, 1000);  // an owner that does not split (never started)
        CUrlVideoSession session;
        ASSERT_EQ(0, session.VideoInit(&owner, proxy.Url(c.mount).c_str(), 0));
        ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
        ASSERT_TRUE(WaitFor([&] { return RecordedFrames(session.GetContext()) >= 3; }));
        EXPECT_EQ(0, session.StopSaveAvi());
        session.VideoFree();
        const AviTimeline t = ReadAviTimeline(path);
        ASSERT_GE(t.pictures.size(), 3u);
        // The camera's step, whenever the reader got to them.
        EXPECT_NEAR(1.0 / c.fps, t.pictures[1].t - t.pictures[0].t, 0.0101);
        EXPECT_NEAR(1.0 / c.fps, t.pictures[2].t - t.pictures[1].t, 0.0101);
    }
}

// Records a flash-and-tone clip of `seconds` into one file through a link that, 2.5 s in, holds
// one stream back (`mode`) for 7 s and then lets it through at once while the other goes on.
void RecordThroughAHold(RtspProxy::Mode mode, int seconds, const char* dirName, AviTimeline* out) {
    RtspServer::Options o;
    o.clip = MakeClip(RtspFlashToneClip(seconds));
    ASSERT_FALSE(o.clip.empty());
    RtspServer server(o);
    ASSERT_TRUE(server.IsRunning());
    RtspProxy::Behaviour hold;
    hold.mode = mode;
    hold.afterMs = 2500;
    hold.forMs = 7000;
    RtspProxy proxy(server.Port(), {hold});
    LongOpenDeadline longOpen;
    const std::string path = MakeTempDir(dirName) + "/whole.avi";
    RecordSplitter owner(path, 1000);  // an owner that does not split (never started)
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&owner, proxy.Url("/clip").c_str(), 0));
    ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
    ASSERT_TRUE(WaitFor([&] { return session.IsPlayFinish(); }));
    EXPECT_EQ(0, session.StopSaveAvi());
    session.VideoFree();
    *out = ReadAviTimeline(path);
    ASSERT_FALSE(out->pictures.empty());
}

// A link that holds the sound back for longer than the writer keeps sound apart from its
// pictures (5 s) and then lets it through at once while the pictures go on (a starved sender or
// reader under a load spike): the sound goes in at its place, not as silence, every flash keeping
// its tone. (A file that ends while its sound is held: RecordClock's SoundLate7sOverASplitAac.)
TEST(RecordRtspClock, SoundHeldBackByTheLinkGoesInAtItsPlace) {
    AviTimeline t;
    ASSERT_NO_FATAL_FAILURE(
        RecordThroughAHold(RtspProxy::Mode::kHoldSound, 14, "record_rtsp_held_sound", &t));
    // A file begun while the stream runs lacks the sound read just before its start.
    ExpectTonesWithFlashes(t, 1.0);
}

// A link holding the sound back over several splits: each file closed meanwhile waits for
// its own sound, which goes in at its place there, every flash of every file keeping its tone.
TEST(RecordRtspClock, SoundHeldBackOverSeveralSplitsGoesIntoItsOwnFiles) {
    RtspServer::Options o;
    o.clip = MakeClip(RtspFlashToneClip(16));
    ASSERT_FALSE(o.clip.empty());
    RtspServer server(o);
    ASSERT_TRUE(server.IsRunning());
    RtspProxy::Behaviour hold;
    hold.mode = RtspProxy::Mode::kHoldSound;
    hold.afterMs = 2500;
    hold.forMs = 8000;
    RtspProxy proxy(server.Port(), {hold});
    LongOpenDeadline longOpen;
    RecordSplitter splitter(MakeTempDir("record_rtsp_held_splits"), 2);
    splitter.SplitEveryKeyFrames(2);  // a file each 2 s of the stream, however it is read
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&splitter, proxy.Url("/clip").c_str(), 0));
    ASSERT_TRUE(splitter.Start(session));
    ASSERT_TRUE(WaitFor([&] { return session.IsPlayFinish(); }));
    const std::vector<RecordedFile> files = splitter.Stop();
    session.VideoFree();
    ASSERT_GE(files.size(), 4u);
    for (const RecordedFile& r : files) {
        SCOPED_TRACE(r.path);
        EXPECT_TRUE(DecodesCleanly(r.path, r.path + ".decode"));
        const AviTimeline t = ReadAviTimeline(r.path);
        ASSERT_FALSE(t.pictures.empty());
        EXPECT_EQ(static_cast<int>(t.pictures.size()), ProbedVideoFrames(r.path, r.path + ".probe"));
        EXPECT_EQ(static_cast<int>(StreamDurations(r.path).first) + 1, r.seconds);
        ExpectTonesWithFlashes(t);
    }
}

// A link holding the pictures back instead (a sender whose encoder falls behind its sound under
// load): the sound waits for its pictures and every flash keeps its tone; no stretch of the
// sound is silence.
TEST(RecordRtspClock, PicturesHeldBackByTheLinkKeepTheirSound) {
    AviTimeline t;
    ASSERT_NO_FATAL_FAILURE(
        RecordThroughAHold(RtspProxy::Mode::kHoldVideo, 16, "record_rtsp_held_video", &t));
    SCOPED_TRACE(t.FlashesAndTones());
    ExpectTonesWithFlashes(t, 1.0);
    EXPECT_LT(t.LongestGapAfter(1.0), 1.0);  // between tones 0.96 s are quiet
}

// Stops this whole process (every thread) for ms, as a machine that does not schedule it does.
void StopThisProcessFor(int ms) {
    const pid_t self = getpid();
    const pid_t child = fork();
    if (child == 0) {
        kill(self, SIGSTOP);
        const timespec pause{ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
        kill(self, SIGCONT);
        _exit(0);
    }
    if (child > 0) {
        waitpid(child, nullptr, 0);
    }
}

// A reader that cannot run for longer than the open deadline (the program stopped, a machine
// that does not schedule it) while its source goes on sending: the data waits in the socket, and
// the stream goes on with it instead of ending as a stalled one. The file holds every flash
// across the stop, each with its tone.
TEST(RecordRtspClock, AReaderThatCouldNotRunKeepsItsStream) {
    RtspServer::Options o;
    o.clip = MakeClip(RtspFlashToneClip(12));
    ASSERT_FALSE(o.clip.empty());
    RtspServer server(o);
    ASSERT_TRUE(server.IsRunning());
    LongOpenDeadline longOpen;
    const std::string path = MakeTempDir("record_rtsp_stopped_reader") + "/whole.avi";
    RecordSplitter owner(path, 1000);  // an owner that does not split (never started)
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&owner, server.Url("/clip", true).c_str(), 0));
    ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
    CIpCameraManager::SetOpenTimeoutMs(2000);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // some of the stream before the stop
    StopThisProcessFor(5000);
    ASSERT_TRUE(WaitFor([&] { return session.IsPlayFinish(); }));
    EXPECT_EQ(0, session.StopSaveAvi());
    session.VideoFree();
    const AviTimeline t = ReadAviTimeline(path);
    ASSERT_FALSE(t.pictures.empty());
    SCOPED_TRACE(t.FlashesAndTones());
    const std::vector<double> flashes = t.Flashes();
    // The file starts within the stream's first seconds and the clip has a flash every second.
    ASSERT_GE(flashes.size(), 8u);
    for (size_t i = 1; i < flashes.size(); ++i) {
        EXPECT_NEAR(1.0, flashes[i] - flashes[i - 1], 0.0101) << "after the flash at " << flashes[i - 1];
    }
    ExpectTonesWithFlashes(t, 1.0);
}

// The same source recorded over two connections at once, each split into files: in every file
// of both each flash has its tone within a frame, so both agree with the source and each other.
TEST(RecordRtspClock, TwoConnectionsAtOnceKeepEachToneWithItsFlash) {
    RtspServer::Options o;
    o.clip = MakeClip(RtspFlashToneClip(12));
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
// A camera without RTP-Info whose sound starts later than its pictures: FFmpeg stamps each
// stream from its own first packet until that stream's first sender report, so at first the
// sound sits as far ahead of the pictures as it started late (a different amount on every
// connection). The reports carry the capture time. Recorded with pre-record from the connection's
// start, over two connections at once and a reconnect: every file holds every picture, decodes
// cleanly, and has each flash with its tone within a frame from its first flash with sound on, so
// the files agree with the source and each other.
TEST(RecordRtspClock, SoundAndPicturesKeepTheSenderReportsRelationFromTheFirstPacket) {
    RtspServer::Options o;
    o.clip = MakeClip(RtspFlashToneClip(10));
    ASSERT_FALSE(o.clip.empty());
    RtspServer server(o);
    ASSERT_TRUE(server.IsRunning());
    const std::vector<int> lateMs = {700, 300, 500};  // the third connection is the reconnect
    std::vector<RtspProxy::Behaviour> late;
    for (int ms : lateMs) {
        RtspProxy::Behaviour b;
        b.mode = RtspProxy::Mode::kLateSound;
        b.forMs = ms;
        late.push_back(b);
    }
    RtspProxy proxy(server.Port(), late);
    LongOpenDeadline longOpen;
    const std::string dir = MakeTempDir("record_rtsp_sync");
    struct Connection {
        FrameProbe probe;
        CUrlVideoSession session;
        std::string path;
    };
    std::vector<std::unique_ptr<Connection>> connections;
    const auto open = [&](size_t i) {
        auto c = std::make_unique<Connection>();
        c->path = dir + "/connection" + std::to_string(i) + ".avi";
        EXPECT_EQ(0, c->session.VideoInit(&c->probe, proxy.Url("/clipsync").c_str(), 0));
        EXPECT_EQ(0, c->session.SetPreSave(4));
        EXPECT_EQ(0, c->session.SetDecodeEnbale(1));
        connections.push_back(std::move(c));
    };
    // Recording starts once pictures show; the pre-record buffer brings the rest from the start.
    const auto record = [&](size_t i) {
        Connection& c = *connections[i];
        ASSERT_TRUE(c.probe.WaitFrames(1));
        ASSERT_EQ(0, c.session.StartSaveAvi(c.path.c_str()));
    };
    const auto finish = [&](size_t i) {
        Connection& c = *connections[i];
        ASSERT_TRUE(WaitFor([&] { return c.session.IsPlayFinish(); }));
        EXPECT_EQ(0, c.session.StopSaveAvi());
        c.session.VideoFree();
    };
    open(0);
    open(1);
    record(0);
    record(1);
    finish(0);
    finish(1);
    open(2);
    record(2);
    finish(2);
    ASSERT_EQ(3, proxy.Connections());

    std::vector<double> means;
    for (size_t i = 0; i < connections.size(); ++i) {
        const std::string& path = connections[i]->path;
        SCOPED_TRACE(path + ", sound " + std::to_string(lateMs[i]) + " ms late");
        EXPECT_TRUE(DecodesCleanly(path, path + ".log"));
        const AviTimeline t = ReadAviTimeline(path);
        // The clip's 250 pictures (the first one without a stamp may start the decoder late).
        EXPECT_GE(t.pictures.size(), 248u);
        const std::vector<double> offsets = ToneOffsets(t, lateMs[i] / 1000.0);
        ASSERT_GE(offsets.size(), 8u);
        ExpectTonesWithFlashes(t, lateMs[i] / 1000.0);
        double sum = 0;
        for (double d : offsets) {
            sum += d;
        }
        means.push_back(sum / offsets.size());
    }
    const auto [lo, hi] = std::minmax_element(means.begin(), means.end());
    EXPECT_LE(*hi - *lo, 0.04) << "the connections disagree: " << testing::PrintToString(means);
}

// The same camera whose first sender reports come 3 s into the stream, one stream's before the
// other's, so either the sound or the pictures jump then. Recorded from the connection's start
// while the sound waits for the reports and the pictures go on: split into 1 s files, or stopped
// and started again within the wait. Every file decodes cleanly; each file after the first (whose
// only flash comes before the sound) has each flash with its tone within a frame, also those
// begun within the wait whose sound came once the reports did. (A file stopped within the wait
// gets its sound by the stamps it was read with: how they relate is not known yet.)
TEST(RecordRtspClock, SoundWaitingForTheSenderReportsKeepsToItsPictures) {
    struct Case {
        const char* name;
        int firstReports;  // the interleaved channel: 1 the pictures', 3 the sound's
        bool stopAndStart;
    };
    for (const Case& c :
         {Case{"pictures report first, split", 1, false}, Case{"sound reports first, split", 3, false},
          Case{"pictures report first, stop", 1, true}, Case{"sound reports first, stop", 3, true}}) {
        SCOPED_TRACE(c.name);
        RtspServer::Options o;
        o.clip = MakeClip(RtspFlashToneClip(8));
        ASSERT_FALSE(o.clip.empty());
        RtspServer server(o);
        ASSERT_TRUE(server.IsRunning());
        RtspProxy::Behaviour late;
        late.mode = RtspProxy::Mode::kLateSound;
        late.forMs = 700;
        late.reportsAfterMs = 3000;
        late.firstReports = c.firstReports;
        RtspProxy proxy(server.Port(), {late});
        LongOpenDeadline longOpen;
        const std::string dir = MakeTempDir("record_rtsp_reports");
        std::vector<std::string> paths;
        if (c.stopAndStart) {
            FrameProbe probe;
            CUrlVideoSession session;
            ASSERT_EQ(0, session.VideoInit(&probe, proxy.Url("/clipsync").c_str(), 0));
            ASSERT_EQ(0, session.SetDecodeEnbale(1));
            paths = {dir + "/first.avi", dir + "/second.avi"};
            ASSERT_EQ(0, session.StartSaveAvi(paths[0].c_str()));
            ASSERT_TRUE(probe.WaitFrames(55));  // about 2.2 s: the reports are still held
            {
                FFMpegContext* ctx = session.GetContext();
                std::lock_guard rec(ctx->recordMutex);
                EXPECT_TRUE(ctx->pSenderSync != nullptr && ctx->pSenderSync->Holding())
                    << "stopped after the wait";
            }
            EXPECT_EQ(0, session.StopSaveAvi());
            ASSERT_EQ(0, session.StartSaveAvi(paths[1].c_str()));
            ASSERT_TRUE(WaitFor([&] { return session.IsPlayFinish(); }));
            EXPECT_EQ(0, session.StopSaveAvi());
            session.VideoFree();
        } else {
            RecordSplitter splitter(dir, 1);
            splitter.SplitEveryKeyFrames(1);
            CUrlVideoSession session;
            ASSERT_EQ(0, session.VideoInit(&splitter, proxy.Url("/clipsync").c_str(), 0));
            ASSERT_TRUE(splitter.Start(session));
            ASSERT_TRUE(WaitFor([&] { return session.IsPlayFinish(); }));
            for (const RecordedFile& r : splitter.Stop()) {
                paths.push_back(r.path);
            }
            session.VideoFree();
            ASSERT_GE(paths.size(), 5u);
        }
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            EXPECT_TRUE(DecodesCleanly(paths[i], paths[i] + ".log"));
            const AviTimeline t = ReadAviTimeline(paths[i]);
            ASSERT_FALSE(t.pictures.empty());
            SCOPED_TRACE(t.FlashesAndTones());
            if (i > 0) {
                ExpectTonesWithFlashes(t);
            }
        }
    }
}

// A clip of quadrant pictures with G.711 sound, key frames 10 pictures apart, served by a camera
// that sends no sender reports: the reader holds the recording's packets for 7 s (or the clip).
struct CameraWithoutReports {
    explicit CameraWithoutReports(int seconds)
        : server([&] {
              // The quadrants carry each picture's number.
              ClipOptions clip = RtspFlashToneClip(seconds);
              clip.pattern = ClipOptions::Pattern::kQuadrants;
              clip.keyInterval = 10;
              RtspServer::Options o;
              o.clip = MakeClip(clip);
              return o;
          }()),
          proxy(server.Port(), {[] {
                    RtspProxy::Behaviour b;
                    b.mode = RtspProxy::Mode::kNoReports;
                    b.forMs = 60000;
                    return b;
                }()}) {}
    RtspServer server;
    RtspProxy proxy;
};

// Recordings started, stopped and started again during that wait (a 4 s clip: 100 pictures,
// each marker once) make two files, each of the pictures read while it ran (no pre-record),
// none in both: the first holds nothing read before its start, the second nothing of the first.
TEST(RecordRtspClock, RecordingsStartedAndStoppedWhileTheReaderWaitsGetOnlyTheirOwnPictures) {
    CameraWithoutReports camera(4);
    ASSERT_TRUE(camera.server.IsRunning());
    RtspProxy& proxy = camera.proxy;
    LongOpenDeadline longOpen;
    const std::string dir = MakeTempDir("record_rtsp_wait");
    const std::string paths[2] = {dir + "/first.avi", dir + "/second.avi"};
    FrameProbe probe;
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, proxy.Url("/clip").c_str(), 0));
    ASSERT_EQ(0, session.SetDecodeEnbale(1));
    // The pictures shown when each recording starts: those were read before it.
    int shownAtStart[2] = {};
    ASSERT_TRUE(probe.WaitFrames(8));
    shownAtStart[0] = probe.frames.load();
    ASSERT_EQ(0, session.StartSaveAvi(paths[0].c_str()));
    ASSERT_TRUE(probe.WaitFrames(shownAtStart[0] + 20));
    EXPECT_EQ(0, session.StopSaveAvi());
    ASSERT_TRUE(probe.WaitFrames(probe.frames.load() + 5));
    shownAtStart[1] = probe.frames.load();
    ASSERT_EQ(0, session.StartSaveAvi(paths[1].c_str()));
    ASSERT_TRUE(WaitFor([&] { return session.IsPlayFinish(); }));
    EXPECT_EQ(0, session.StopSaveAvi());
    session.VideoFree();
    ASSERT_LT(shownAtStart[1], 90) << "the clip ended before the second start";

    std::vector<int> markers[2];
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(paths[f]);
        EXPECT_TRUE(DecodesCleanly(paths[f], paths[f] + ".log"));
        for (const AviTimeline::Picture& p : ReadAviTimeline(paths[f]).pictures) {
            markers[f].push_back(p.marker);
        }
        ASSERT_FALSE(markers[f].empty());
        EXPECT_TRUE(std::is_sorted(markers[f].begin(), markers[f].end()))
            << testing::PrintToString(markers[f]);
        // Frame n is the n+1-th picture shown; the file starts at a key frame read after its start.
        EXPECT_GE(markers[f].front(), shownAtStart[f]) << "a picture read before the start";
    }
    EXPECT_LT(markers[0].back(), markers[1].front()) << "pictures in both files";
}

// Pre-record asked for 1 s: a recording started after the wait gets that second before its start,
// not the 7 s of packets the wait let go at once as well (a 10 s clip, started at 8 s or later).
TEST(RecordRtspClock, PreRecordAfterTheWaitIsNoLongerThanAsked) {
    CameraWithoutReports camera(10);
    ASSERT_TRUE(camera.server.IsRunning());
    LongOpenDeadline longOpen;
    const std::string path = MakeTempDir("record_rtsp_prerecord") + "/after.avi";
    FrameProbe probe;
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, camera.proxy.Url("/clip").c_str(), 0));
    ASSERT_EQ(0, session.SetPreSave(1));
    ASSERT_EQ(0, session.SetDecodeEnbale(1));
    ASSERT_TRUE(probe.WaitFrames(200));
    const int shownAtStart = probe.frames.load();
    ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
    ASSERT_TRUE(WaitFor([&] { return session.IsPlayFinish(); }));
    EXPECT_EQ(0, session.StopSaveAvi());
    session.VideoFree();

    EXPECT_TRUE(DecodesCleanly(path, path + ".log"));
    const AviTimeline t = ReadAviTimeline(path);
    ASSERT_FALSE(t.pictures.empty());
    // What was read from the start on is at most the pictures not yet shown; the pre-record is a
    // second more (25 pictures, more when the reader caught up within it), not the clip's first 7 s.
    EXPECT_LE(static_cast<int>(t.pictures.size()), 250 - shownAtStart + 75);
}
}  // namespace
