// Recordings keep their source's own time and all its sound: a changing frame rate, stalls and
// splits neither squeeze the pictures nor lose or shift the sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "AviProbe.h"
#include "WriterSource.h"
#include "fixtures/AviTimeline.h"
#include "fixtures/MediaClips.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/RecordSplitter.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"
#include "media/FFMpegContext.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;

namespace {
double FrameSteps(int from, int to) {
    return ((to - from) % 100 + 100) % 100;
}

// 25 fps for 3 s, then 1 fps for 4 s, repeated over 15 s, with continuous sound (16-bit, served
// as G.711 or AAC); quadrant markers count the frames at 25 fps.
ClipOptions ChangingRateClip() {
    ClipOptions opts;
    opts.audio = ClipOptions::Audio::kPcm16;
    opts.audioRate = 16000;
    opts.width = 320;
    opts.height = 192;
    opts.seconds = 15;
    opts.fastSeconds = 3;
    opts.slowSeconds = 4;
    opts.container = "mkv";
    return opts;
}

// Each picture plays at its source time: its frame number / 25 after the one before.
void ExpectPicturesAtTheirTime(const AviTimeline& t) {
    for (size_t i = 1; i < t.pictures.size(); ++i) {
        const auto& a = t.pictures[i - 1];
        const auto& b = t.pictures[i];
        ASSERT_NEAR(FrameSteps(a.marker, b.marker) / 25, b.t - a.t, 0.041)
            << "pictures " << a.marker << " and " << b.marker;
    }
}

struct ClipSource {
    const char* name;
    const char* mount;
    double packetSeconds;  // the length of one of its sound packets
    double fadeIn;         // a decoder's quiet start
};

class RecordTime : public ::testing::TestWithParam<ClipSource> {
protected:
    LongOpenDeadline longOpen_;
};

// A camera that records 25 fps in motion and 1 fps while the picture is still, with continuous
// sound, split into files every few seconds: every picture plays at its source time (its frame
// number / 25 after the file's first), each file spans until the next one's first picture and
// is named with that span, and its sound lasts as long, without a gap: no sound is lost at a
// split, nothing is filled in.
TEST_P(RecordTime, AChangingFrameRateKeepsItsTimeAndAllItsSound) {
    RtspServer::Options o;
    o.clip = MakeClip(ChangingRateClip());
    ASSERT_FALSE(o.clip.empty());
    RtspServer server(o);
    ASSERT_TRUE(server.IsRunning());
    // Short files: the split requests made while the connection waits for the sender reports
    // come to one split, and the clip must still make three files.
    RecordSplitter splitter(MakeTempDir("record_time"), 2.5);
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&splitter, server.Url(GetParam().mount, true).c_str(), 0));
    ASSERT_TRUE(splitter.Start(session));
    ASSERT_TRUE(WaitFor([&] { return session.IsPlayFinish(); }));
    const std::vector<RecordedFile> files = splitter.Stop();
    session.VideoFree();
    ASSERT_GE(files.size(), 3u);

    AviTimeline previous;
    double previousVideo = 0;
    for (const RecordedFile& r : files) {
        SCOPED_TRACE(r.path);
        const AviTimeline t = ReadAviTimeline(r.path);
        const auto [video, sound] = StreamDurations(r.path);
        ASSERT_GE(t.pictures.size(), 2u);
        ExpectPicturesAtTheirTime(t);
        if (!previous.pictures.empty()) {
            // The file before spans until this one's first picture.
            const auto& last = previous.pictures.back();
            EXPECT_NEAR(FrameSteps(last.marker, t.pictures.front().marker) / 25, previousVideo - last.t,
                        0.041);
        }
        // The stamps above fix each file's span; how it compares with the wall clock is a figure
        // of record_time_bench, as a loaded machine reads the source late.
        EXPECT_EQ(static_cast<int>(video) + 1, r.seconds);
        if (sound >= 0) {  // ffprobe knows no length of G.711 in AVI
            EXPECT_NEAR(video, sound, GetParam().packetSeconds);
        }
        EXPECT_NEAR(video, t.soundSeconds, GetParam().packetSeconds);
        // No sound missing (the last file's end may lack what the source sent after its last
        // picture; an AAC decoder fades in over its first frames).
        if (&r != &files.back()) {
            EXPECT_LT(t.LongestGapAfter(GetParam().fadeIn), 0.01) << "sound missing";
        }
        previous = t;
        previousVideo = video;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, RecordTime,
                         ::testing::Values(ClipSource{"G711", "/clip", 0.064, 0},
                                           ClipSource{"Aac", "/clipaac", 0.064, 0.128}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that begins while a new stream sends 1 fps (its camera sees a still picture) and then
// records motion at 25 fps keeps a slot for every motion picture: each plays at its time.
TEST(RecordTimeRise, ARateThatRisesInTheFileKeepsEveryPictureAtItsTime) {
    const std::string clip = MakeClip(ChangingRateClip());
    ASSERT_FALSE(clip.empty());
    FFMpegContext ctx;
    ASSERT_TRUE(OpenWriterSource(ctx, clip, true));
    const std::string path = MakeTempDir("record_rise") + "/rise.avi";
    ASSERT_EQ(0, FFMpegStartSaveAvi(&ctx, path.c_str()));
    WriteSourcePackets(ctx, [&](AVPacket* pkt) {
        // From the first still stretch on (3 s to 7 s at 1 fps, then 25 fps).
        const AVRational tb = ctx.pFormatCtx->streams[pkt->stream_index]->time_base;
        return pkt->pts != AV_NOPTS_VALUE && pkt->pts * av_q2d(tb) >= 3;
    });
    int64_t frames = 0;
    int seconds = 0;
    ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx, &frames, &seconds));
    avformat_close_input(&ctx.pFormatCtx);

    const AviTimeline t = ReadAviTimeline(path);
    ASSERT_EQ(static_cast<size_t>(frames), t.pictures.size());
    ExpectPicturesAtTheirTime(t);
    // 3 s to the clip's end at 15 s.
    const double video = StreamDurations(path).first;
    EXPECT_NEAR(12, video, 0.041);
    EXPECT_EQ(13, seconds);
    EXPECT_NEAR(video, t.soundSeconds, 0.064);
}

// Each flash and its tone, stamped alike, are within one frame (40 ms) in every file.
void ExpectTonesWithTheirFlashes(const AviTimeline& t) {
    const std::vector<double> flashes = t.Flashes();
    std::string seen = "flashes";
    for (double f : flashes) {
        seen += " " + std::to_string(f);
    }
    seen += ", tones";
    for (double f : t.tones) {
        seen += " " + std::to_string(f);
    }
    EXPECT_EQ(flashes.size(), t.tones.size()) << seen;
    for (size_t i = 0; i < std::min(flashes.size(), t.tones.size()); ++i) {
        EXPECT_NEAR(flashes[i], t.tones[i], 0.04) << "flash " << i;
    }
}

ClipOptions FlashToneClip(const char* container, ClipOptions::Audio audio, int seconds) {
    ClipOptions opts;
    opts.pattern = ClipOptions::Pattern::kFlashTone;
    opts.audio = audio;
    opts.audioRate = 8000;
    opts.width = 160;
    opts.height = 96;
    opts.seconds = seconds;
    opts.container = container;
    return opts;
}

// A white frame and a 40 ms tone at the same stamp every second, recorded over RTSP with a split
// every few seconds and a stall of the source in between: the tone is with its flash at the
// start of every file, after each split and after the stall, and no tone is lost or doubled.
TEST(RecordFlashTone, ToneStaysWithItsFlashAtSplitsAndStalls) {
    ClipOptions opts = FlashToneClip("mkv", ClipOptions::Audio::kPcm16, 14);
    opts.keyInterval = 25;
    RtspServer::Options o;
    o.clip = MakeClip(opts);
    ASSERT_FALSE(o.clip.empty());
    RtspServer server(o);
    ASSERT_TRUE(server.IsRunning());
    LongOpenDeadline longOpen;
    RecordSplitter splitter(MakeTempDir("record_flash"), 2.5);
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&splitter, server.Url("/clip", true).c_str(), 0));
    ASSERT_TRUE(splitter.Start(session));
    ASSERT_TRUE(WaitFor([&] { return splitter.Files() >= 3; }));
    server.Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));
    server.Resume();
    ASSERT_TRUE(WaitFor([&] { return session.IsPlayFinish(); }));
    const std::vector<RecordedFile> files = splitter.Stop();
    session.VideoFree();
    ASSERT_GE(files.size(), 3u);
    size_t tones = 0;
    for (const RecordedFile& r : files) {
        SCOPED_TRACE(r.path);
        const AviTimeline t = ReadAviTimeline(r.path);
        ASSERT_FALSE(t.pictures.empty());
        EXPECT_NEAR(0, t.pictures.front().t, 1e-9);
        ExpectTonesWithTheirFlashes(t);
        tones += t.tones.size();
    }
    // Each second of the 14 s clip at most once (what the connection read while it waited for the
    // sender reports may be in the first file).
    EXPECT_GE(tones, 8u);
    EXPECT_LE(tones, 14u);
}

// The same source written straight into the writer, its stamps with three 3.32 s stalls and its
// sound arriving 0.3 s after the pictures of its time, split every 3 s at a key frame as the
// reader's split hook does: each file starts with a flash and its tone, keeps the stalls' time,
// and holds as much sound as pictures, however late the sound of its last moments came.
TEST(RecordFlashTone, LateSoundGoesIntoItsOwnFileAcrossSplitsAndStalls) {
    const std::string clip = MakeClip(FlashToneClip("avi", ClipOptions::Audio::kPcmu, 16));
    ASSERT_FALSE(clip.empty());
    FFMpegContext ctx;
    ASSERT_TRUE(OpenWriterSource(ctx, clip, true));
    std::vector<AVPacket*> video;
    std::vector<AVPacket*> audio;
    for (AVPacket* p = av_packet_alloc(); p != nullptr; p = av_packet_alloc()) {
        if (av_read_frame(ctx.pFormatCtx, p) < 0) {
            av_packet_free(&p);
            break;
        }
        (p->stream_index == ctx.nVideoStreamIndex ? video : audio).push_back(p);
    }
    const AVRational vtb = ctx.pFormatCtx->streams[ctx.nVideoStreamIndex]->time_base;
    const AVRational atb = ctx.pFormatCtx->streams[ctx.nAudioStreamIndex]->time_base;
    // Stalls from 4.5 s, 8.5 s and 12.5 s on, 3.32 s each (whole frames, so that the 1/25 s
    // video stamps and the sound's move alike): the stamps after them move on.
    const auto stalled = [](double t) { return t + 3.32 * ((t >= 4.5) + (t >= 8.5) + (t >= 12.5)); };
    // AVI packets carry decoding stamps only.
    const auto seconds = [](const AVPacket* p, AVRational tb) {
        return (p->pts != AV_NOPTS_VALUE ? p->pts : p->dts) * av_q2d(tb);
    };
    const auto restamp = [&](AVPacket* p, AVRational tb) {
        p->pts = p->dts = static_cast<int64_t>(std::llround(stalled(seconds(p, tb)) / av_q2d(tb)));
    };
    for (AVPacket* p : video) {
        restamp(p, vtb);
    }
    for (AVPacket* p : audio) {
        restamp(p, atb);
    }
    const std::string dir = MakeTempDir("record_late_sound");
    std::vector<std::string> files;
    const auto start = [&] {
        files.push_back(dir + "/file" + std::to_string(files.size()) + ".avi");
        return FFMpegStartSaveAvi(&ctx, files.back().c_str());
    };
    ASSERT_EQ(0, start());
    const auto write = [&](AVPacket* p) {
        std::lock_guard lock(ctx.recordMutex);
        FFMpegWriteRecordPacket(&ctx, p);
    };
    double lastSplit = 0;
    size_t nextAudio = 0;
    for (AVPacket* v : video) {
        const double at = seconds(v, vtb);
        for (; nextAudio < audio.size() && seconds(audio[nextAudio], atb) + 0.3 <= at; ++nextAudio) {
            write(audio[nextAudio]);
        }
        if ((v->flags & AV_PKT_FLAG_KEY) != 0 && at >= lastSplit + 3) {
            lastSplit = at;
            FFMpegSetSplitKeyFrame(&ctx, v);
            ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx));
            ASSERT_EQ(0, start());
            FFMpegSetSplitKeyFrame(&ctx, nullptr);
        }
        write(v);
    }
    for (; nextAudio < audio.size(); ++nextAudio) {
        write(audio[nextAudio]);
    }
    ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx));
    for (AVPacket*& p : video) {
        av_packet_free(&p);
    }
    for (AVPacket*& p : audio) {
        av_packet_free(&p);
    }
    avformat_close_input(&ctx.pFormatCtx);

    ASSERT_GE(files.size(), 5u);
    size_t tones = 0;
    double total = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const AviTimeline t = ReadAviTimeline(path);
        const auto [video, sound] = StreamDurations(path);
        ASSERT_FALSE(t.tones.empty());
        EXPECT_NEAR(0, t.tones.front(), 0.04);
        ExpectTonesWithTheirFlashes(t);
        EXPECT_NEAR(video, t.soundSeconds, 0.128);
        tones += t.tones.size();
        total += video;
    }
    EXPECT_EQ(16u, tones);
    // The clip's 16 s and the stalls' 9.96 s, within a frame.
    EXPECT_NEAR(25.96, total, 0.04);
}
}  // namespace
