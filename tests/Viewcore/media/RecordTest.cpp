#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "AviProbe.h"
#include "FrameProbe.h"
#include "RecordCount.h"
#include "WriterSource.h"
#include "fixtures/AviFrames.h"
#include "fixtures/MediaClips.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/ProbedFrames.h"
#include "fixtures/Process.h"
#include "fixtures/RtspServer.h"
#include "fixtures/StderrCapture.h"
#include "fixtures/TestPattern.h"
#include "fixtures/Wait.h"
#include "media/FFMpegContext.h"
#include "player/RecordPlayer.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;

namespace {
struct AviFacts {
    std::string videoCodec;
    std::string audioCodec;
    int videoFrames = -1;
    double duration = -1;
    uint32_t scale = 0;  // bytes 128..131
    uint32_t rate = 0;   // bytes 132..135
    bool firstFrameKey = false;
    bool decodesCleanly = false;
};

uint32_t Le32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

AviFacts Inspect(const std::string& avi) {
    AviFacts f;
    const std::string head = ReadFile(avi);
    if (head.size() >= 136) {
        f.scale = Le32(head, 128);
        f.rate = Le32(head, 132);
    }
    const std::string log = avi + ".probe";
    RunProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                "stream=codec_type,codec_name,nb_read_frames:format=duration", "-of", "default=nw=1", avi},
               log);
    std::istringstream in(ReadFile(log));
    std::string line;
    std::string type;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        const std::string k = line.substr(0, eq);
        const std::string v = line.substr(eq + 1);
        if (k == "codec_name") {
            type = v;
        } else if (k == "codec_type") {
            (v == "video" ? f.videoCodec : f.audioCodec) = type;
            if (v == "video") {
                type = "video";
            }
        } else if (k == "nb_read_frames" && type == "video") {
            f.videoFrames = std::atoi(v.c_str());
        } else if (k == "duration") {
            f.duration = std::atof(v.c_str());
        }
    }
    RunProgram({"ffprobe", "-v", "error", "-select_streams", "v", "-read_intervals", "%+#1", "-show_entries",
                "frame=key_frame", "-of", "default=nw=1", avi},
               log);
    f.firstFrameKey = ReadFile(log).find("key_frame=1") == 0;
    f.decodesCleanly =
        RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", avi, "-f", "null", "-"}, log) == 0 &&
        ReadFile(log).empty();
    return f;
}

TEST(VideoFreq, FromTheAudioClockTheVideoTimeStampsOrTheElapsedTime) {
    struct Case {
        const char* what;
        int64_t frames, elapsedMs, samples;
        int rate;
        int64_t steps, stepUs;
        int expected;
    };
    const Case cases[] = {
        {"25 fps from the elapsed time", 250, 10000, 0, 0, 0, 0, 2500},
        {"the audio clock wins over the ticks", 250, 12345, 80000, 8000, 0, 0, 2500},
        {"at the source's own sample rate", 250, 12345, 160000, 16000, 0, 0, 2500},
        {"the time stamps win over the ticks", 250, 12345, 0, 0, 249, 9960000, 2500},
        {"and over sound that came short", 250, 12345, 70000, 8000, 249, 9960000, 2500},
        {"47 frames and a stall of 15 s", 47, 16800, 0, 0, 46, 1840000, 2500},
        {"a burst: 100 frames in 10 ms", 100, 10, 0, 0, 99, 3960000, 2500},
        {"12.5 fps", 50, 4000, 0, 0, 49, 3920000, 1250},
        {"nothing written: replaced by 30 fps", 0, 5000, 0, 0, 0, 0, 3000},
        {"no elapsed time: the default", 10, 0, 0, 0, 0, 0, 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected,
                  FFMpegComputeVideoFreq(c.frames, c.elapsedMs, c.samples, c.rate, c.steps, c.stepUs))
            << c.what;
    }
}

// A source that stalls, or whose damaged data costs it frames, leaves gaps in the time stamps of
// the frames written: each picture sits at the time of its stamp (the slots in between hold the
// previous picture), so the file keeps the source's own time, and its sound, filled with silence
// where the source sent none, stays with the pictures. A stall longer than the open deadline, on
// a connection that lives on, is kept as time too. The source here: 25 fps (40 ms steps) and
// AAC sound, stamps in milliseconds; the file's slots are 10 ms (a header rate of 100 per second).
TEST(RecordGaps, StallsAndLostFramesKeepTheSourcesTime) {
    ClipOptions opts;
    opts.video = ClipOptions::Video::kMjpeg;  // every frame a picture of its own, whatever is lost
    opts.audio = ClipOptions::Audio::kAac;
    opts.width = 160;
    opts.height = 96;
    opts.seconds = 20;
    opts.container = "mkv";
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    const std::string dir = MakeTempDir("record_gaps");
    struct Case {
        const char* what;
        std::vector<int> stallMs;  // one stall every 4 s (100 frames), from 4 s on
        bool damaged;              // frames 100-399 (12 s) mostly lost, their sound not
        double span;               // the file's time in seconds
    };
    const Case cases[] = {
        {"a 1 s stall", {1000}, false, 21},
        {"a 3 s stall", {3000}, false, 23},
        {"a 4.9 s stall", {4900}, false, 24.9},
        {"an 8 s stall, past the open deadline", {8000}, false, 28},
        {"three 3.3 s stalls", {3300, 3300, 3300}, false, 29.9},
        {"12 s of damaged data", {}, true, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FFMpegContext ctx;
        ASSERT_TRUE(OpenWriterSource(ctx, clip, true));
        ASSERT_EQ(0,
                  av_cmp_q(AVRational{1, 1000}, ctx.pFormatCtx->streams[ctx.nVideoStreamIndex]->time_base));
        const std::string path = dir + "/" + c.what + ".avi";
        ASSERT_EQ(0, FFMpegStartSaveAvi(&ctx, path.c_str()));
        WriteSourcePackets(ctx, [&](AVPacket* pkt) {
            const int64_t ms = pkt->pts;
            int64_t stalled = 0;
            for (size_t k = 0; k < c.stallMs.size(); ++k) {
                stalled += ms >= static_cast<int64_t>(k + 1) * 4000 ? c.stallMs[k] : 0;
            }
            // Of the damaged stretch one frame in three to seven gets through.
            const int64_t frame = ms / 40;
            if (pkt->stream_index == ctx.nVideoStreamIndex && c.damaged && frame >= 100 && frame < 400 &&
                (frame * 7) % 11 > 2) {
                return false;
            }
            pkt->pts = pkt->dts = ms + stalled;
            return true;
        });
        int64_t frames = 0;
        int seconds = 0;
        ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx, &frames, &seconds));
        avformat_close_input(&ctx.pFormatCtx);

        const AviFacts f = Inspect(path);
        EXPECT_EQ(frames, f.videoFrames);
        EXPECT_EQ("aac", f.audioCodec);
        EXPECT_TRUE(f.decodesCleanly);
        // The source's time within a frame; the sound as long, within one of its packets (128 ms).
        const auto [video, sound] = StreamDurations(path);
        EXPECT_NEAR(c.span, video, 1 / 25.0) << frames << " frames";
        EXPECT_NEAR(video, sound, 0.128 + 1 / 25.0);
        EXPECT_NEAR(video, f.duration, 0.128 + 1 / 25.0);
        EXPECT_EQ(10000u, f.rate);
        EXPECT_EQ(static_cast<int>(c.span + 0.001) + 1, seconds);
    }
}

// A source that stops sending but keeps its connection, as a network loss without a reset does:
// the file holds the video it got, at the source's pace, however long the stall lasted.
TEST(RecordStall, AStalledSourceKeepsItsPaceAndTheFileItsLength) {
    RtspServer::Options o;
    o.keyInterval = 25;
    RtspServer source(o);
    ASSERT_TRUE(source.Start());
    FrameProbe probe;
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, source.Url("/h264", true).c_str(), 0));
    const std::string path = MakeTempDir("record_stall") + "/stall.avi";
    ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
    ASSERT_TRUE(WaitFor([&] { return RecordedFrames(session.GetContext()) >= 75; }));
    source.Pause();  // frozen: the connection stays, nothing comes
    // The read gives up at its time-out and the stream ends, the recording still open.
    ASSERT_TRUE(WaitFor([&] { return session.IsPlayFinish(); }));
    int64_t frames = 0;
    int seconds = 0;
    ASSERT_EQ(0, session.StopSaveAvi(&frames, &seconds));
    session.VideoFree();
    source.Resume();

    // The source may freeze in the middle of a picture (on a slow machine it often does): the
    // demuxer hands over what came of it when the read gives up, and the file keeps it. Every
    // picture before it is whole.
    const AviFacts f = Inspect(path);
    const std::string log = path + ".probe";
    RunProgram({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                "stream=nb_read_packets", "-of", "csv=p=0", path},
               log);
    // The count is the output's last line; ffprobe may say something about the cut picture first.
    const std::string probed = ReadFile(log);
    std::string last;
    for (std::istringstream lines(probed); std::getline(lines, last) && lines.peek() != EOF;) {
    }
    const int packets = std::atoi(last.c_str());
    ASSERT_GT(packets, 25) << probed;
    EXPECT_EQ(frames, packets);
    EXPECT_GE(f.videoFrames, packets - 1);
    // The source sends 25 frames a second: the file plays them in that time, within a frame.
    EXPECT_NEAR(packets / 25.0, f.duration, 0.04 + 1.0 / 25);
    EXPECT_EQ(static_cast<int>(f.duration) + 1, seconds);
    EXPECT_TRUE(f.firstFrameKey);
    EXPECT_EQ(RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", path, "-frames:v",
                          std::to_string(packets - 1), "-f", "null", "-"},
                         log),
              0);
    EXPECT_EQ(ReadFile(log), "") << "a picture before the last is damaged";
}

// A recording stopped before its first video key frame leaves no file; one key frame is enough
// for a file.
TEST(RecordEmpty, NoFileWithoutAPicture) {
    ClipOptions opts;
    opts.audio = ClipOptions::Audio::kPcmu;
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    const std::string dir = MakeTempDir("record_empty");
    struct Case {
        const char* what;
        bool keyFrame;
        bool otherVideo;
        bool sound;
        bool file;
    };
    for (const Case& c :
         {Case{"nothing", false, false, false, false},
          Case{"video after a key frame only", false, true, false, false},
          Case{"sound only", false, false, true, false}, Case{"a key frame", true, false, false, true},
          Case{"everything", true, true, true, true}}) {
        SCOPED_TRACE(c.what);
        FFMpegContext ctx;
        ASSERT_TRUE(OpenWriterSource(ctx, clip, true));
        const std::string path = dir + "/" + c.what + ".avi";
        ASSERT_EQ(0, FFMpegStartSaveAvi(&ctx, path.c_str()));
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(ctx.pFormatCtx, pkt) >= 0) {
            const bool video = pkt->stream_index == ctx.nVideoStreamIndex;
            const bool key = video && (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            if ((key && c.keyFrame) || (video && !key && c.otherVideo) || (!video && c.sound)) {
                std::lock_guard lock(ctx.recordMutex);
                FFMpegWriteRecordPacket(&ctx, pkt);
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        int64_t frames = -1;
        int seconds = -1;
        ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx, &frames, &seconds));
        avformat_close_input(&ctx.pFormatCtx);
        EXPECT_EQ(c.file, std::filesystem::exists(path));
        EXPECT_EQ(c.file, frames > 0);
        EXPECT_EQ(c.file, seconds > 0);
    }
}

class Record : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RtspServer::Options o;
        o.keyInterval = 25;
        server_ = std::make_unique<RtspServer>(o);
        dir_ = MakeTempDir("record");
    }
    static void TearDownTestSuite() { server_.reset(); }
    static std::unique_ptr<RtspServer> server_;
    static std::string dir_;
    LongOpenDeadline longOpen_;
};
std::unique_ptr<RtspServer> Record::server_;
std::string Record::dir_;

struct RecordCase {
    const char* name;
    const char* mount;
    bool tcp;
    const char* audioCodec;
};
class RecordByHand : public Record, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordByHand, CopiesTheSourceIntoAPlayableAvi) {
    const RecordCase& c = GetParam();
    FrameProbe probe;
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, server_->Url(c.mount, c.tcp).c_str(), 0));
    FFMpegContext* ctx = session.GetContext();
    const std::string first = dir_ + "/" + c.name + "-1.avi";
    const std::string second = dir_ + "/" + c.name + "-2.avi";
    ASSERT_EQ(0, session.StartSaveAvi(first.c_str()));
    ASSERT_TRUE(WaitFor([&] { return RecordedFrames(ctx) >= 50; })) << RecordedFrames(ctx);
    // Starting again splits: the first file is closed and a second one begins.
    const auto split = std::chrono::steady_clock::now();
    ASSERT_EQ(0, session.StartSaveAvi(second.c_str()));
    ASSERT_TRUE(WaitFor([&] { return RecordedFrames(ctx) >= 25; })) << RecordedFrames(ctx);
    // Counted from the second file's first key frame, not from the first file's start.
    const int seconds = session.GetSaveAviDurationSec();
    const double sinceSplit = std::chrono::duration<double>(std::chrono::steady_clock::now() - split).count();
    EXPECT_GE(seconds, 1);
    EXPECT_LE(seconds, sinceSplit + 1);
    ASSERT_EQ(0, session.StopSaveAvi());
    session.VideoFree();

    const AviFacts a = Inspect(first);
    EXPECT_EQ("h264", a.videoCodec);
    EXPECT_EQ(c.audioCodec, a.audioCodec);
    EXPECT_GE(a.videoFrames, 50);
    EXPECT_EQ(100u, a.scale);
    // The pictures sit in 10 ms slots by their stamps, however many a second the source managed
    // to send: they last as long as the file with its sound.
    EXPECT_EQ(10000u, a.rate);
    EXPECT_NEAR(StreamDurations(first).first, a.duration, 0.2);
    EXPECT_TRUE(a.firstFrameKey);
    EXPECT_TRUE(a.decodesCleanly);

    const AviFacts b = Inspect(second);
    EXPECT_EQ("h264", b.videoCodec);
    EXPECT_GE(b.videoFrames, 25);
    EXPECT_TRUE(b.firstFrameKey);
    EXPECT_TRUE(b.decodesCleanly);
}

INSTANTIATE_TEST_SUITE_P(Sources, RecordByHand,
                         ::testing::Values(RecordCase{"AacUdp", "/h264aac", false, "aac"},
                                           RecordCase{"PcmuTcp", "/h264pcmu", true, "pcm_mulaw"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cameras that send every picture in several slices (x264 sliced threads: two; x265: four), the
// payloader repeating the parameter sets before each slice of a key picture: every picture is
// shown, none is taken as damaged, and the recording holds each in one chunk that decodes cleanly.
struct SlicedCase {
    const char* name;
    const char* mount;
    const char* codec;
};
class RecordSliced : public Record, public ::testing::WithParamInterface<SlicedCase> {};

TEST_P(RecordSliced, EveryPictureIsShownAndRecordedWhole) {
    const SlicedCase& c = GetParam();
    FrameProbe probe;
    CUrlVideoSession session;
    StderrCapture capture;
    ASSERT_EQ(0, session.VideoInit(&probe, server_->Url(c.mount).c_str(), 0));
    FFMpegContext* ctx = session.GetContext();
    ASSERT_EQ(0, session.SetDecodeEnbale(1));
    ASSERT_TRUE(probe.WaitFrames(3));
    const std::string path = dir_ + "/" + c.name + ".avi";
    ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
    const int shownBefore = probe.frames;
    ASSERT_TRUE(WaitFor([&] { return RecordedFrames(ctx) >= 60; })) << RecordedFrames(ctx);
    // Every recorded picture is shown too; the decoder may still hold the last few.
    const int64_t recorded = RecordedFrames(ctx);
    EXPECT_TRUE(WaitFor([&] { return probe.frames - shownBefore >= recorded - 8; }))
        << probe.frames - shownBefore << " of " << recorded;
    ASSERT_EQ(0, session.StopSaveAvi());
    session.VideoFree();
    const std::string log = capture.Take();
    EXPECT_EQ(std::string::npos, log.find("=Bad Frame==")) << log.substr(0, 2000);

    const AviFacts a = Inspect(path);
    EXPECT_EQ(c.codec, a.videoCodec);
    EXPECT_TRUE(a.firstFrameKey);
    EXPECT_TRUE(a.decodesCleanly);
    const int chunks = AviVideoFrames(path);
    EXPECT_GE(chunks, 60);
    EXPECT_EQ(chunks, a.videoFrames);
    const std::vector<int> starts = PictureStartsPerChunk(path, path + ".trace");
    EXPECT_EQ(static_cast<size_t>(chunks), starts.size());
    EXPECT_EQ(std::vector<int>(starts.size(), 1), starts);
}

INSTANTIATE_TEST_SUITE_P(Sources, RecordSliced,
                         ::testing::Values(SlicedCase{"H264TwoSlices", "/h264slices", "h264"},
                                           SlicedCase{"H265FourSlices", "/h265slices", "hevc"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Record, PreRecordIsPartOfTheFileAndItsDuration) {
    FrameProbe probe;
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&probe, server_->Url("/h264aac").c_str(), 0));
    FFMpegContext* ctx = session.GetContext();
    ASSERT_EQ(0, session.SetPreSave(5));
    ASSERT_TRUE(WaitFor([&] { return GetPreSaveAVPktListElmCount(ctx) > 0; }));
    // The buffer holds what came in its last 5 s: give it more than that to fill.
    std::this_thread::sleep_for(std::chrono::milliseconds(6000));
    const int buffered = BufferedVideoFrames(ctx);
    const std::string path = dir_ + "/prerecord.avi";
    ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
    // The buffer goes into the file in one go, ahead of anything read after the start.
    ASSERT_TRUE(WaitFor([&] { return RecordedFrames(ctx) > 0; }));
    const int64_t flushed = RecordedFrames(ctx);
    // The duration counts from the start of the buffer, 5 s back.
    EXPECT_GE(session.GetSaveAviDurationSec(), 6);
    ASSERT_TRUE(WaitFor([&] { return RecordedFrames(ctx) >= flushed + 50; })) << RecordedFrames(ctx);
    ASSERT_EQ(0, session.StopSaveAvi());
    session.VideoFree();

    const AviFacts f = Inspect(path);
    EXPECT_TRUE(f.firstFrameKey);
    EXPECT_TRUE(f.decodesCleanly);
    // The buffer starts at the first key frame it holds: at most one key interval (25 frames) of
    // it is lost, and a few more may have moved out of it before the start reached the reader.
    EXPECT_GE(flushed, buffered - 25 - 10) << buffered;
    EXPECT_GE(f.videoFrames, flushed + 50);
    // The source's 25 pictures a second, each in its 10 ms slot.
    EXPECT_EQ(10000u, f.rate);
    EXPECT_NEAR(f.videoFrames / 25.0, f.duration, 0.2);
}

std::string VideoTag(const std::string& avi) {
    const std::string log = avi + ".tag";
    RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                "stream=codec_tag_string", "-of", "default=nw=1:nk=1", avi},
               log);
    std::string tag = ReadFile(log);
    while (!tag.empty() && (tag.back() == '\n' || tag.back() == '\r')) {
        tag.pop_back();
    }
    return tag;
}

// ffprobe's decoded-frame and packet counts of the video ("frames,packets"), and any message.
std::string DecodedFrames(const std::string& avi) {
    const std::string log = avi + ".count";
    RunProgram({"ffprobe", "-v", "error", "-count_frames", "-count_packets", "-select_streams", "v:0",
                "-show_entries", "stream=nb_read_frames,nb_read_packets", "-of", "csv=p=0", avi},
               log);
    return ReadFile(log);
}

int Count(FrameProbe& probe) {
    std::lock_guard lock(probe.m);
    return probe.frames;
}

int PlayerFrame(void*, void* user, unsigned char*, int, int) {
    auto* probe = static_cast<FrameProbe*>(user);
    std::lock_guard lock(probe->m);
    ++probe->frames;
    probe->cv.notify_all();
    return 0;
}

// Each video codec the engine records gets the FourCC readers expect; the files decode fully
// and our own player shows and steps through them.
TEST_F(Record, EachCodecGetsItsFourCCAndPlaysBack) {
    struct Case {
        const char* mount;
        const char* codec;
        const char* tag;
    };
    for (const Case& c :
         {Case{"/h265", "hevc", "HEVC"}, Case{"/h264", "h264", "H264"}, Case{"/mjpeg", "mjpeg", "MJPG"}}) {
        SCOPED_TRACE(c.mount);
        FrameProbe probe;
        CUrlVideoSession session;
        ASSERT_EQ(0, session.VideoInit(&probe, server_->Url(c.mount, true).c_str(), 0));
        const std::string path = dir_ + "/fourcc" + std::string(c.mount).substr(1) + ".avi";
        ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
        EXPECT_TRUE(WaitFor([&] { return RecordedFrames(session.GetContext()) >= 75; }));
        ASSERT_EQ(0, session.StopSaveAvi());
        session.VideoFree();

        const AviFacts f = Inspect(path);
        EXPECT_EQ(c.codec, f.videoCodec);
        EXPECT_EQ(c.tag, VideoTag(path));
        EXPECT_GE(f.videoFrames, 75);
        EXPECT_TRUE(f.firstFrameKey);
        // Every packet decodes to a picture without a decoder message. (Not ffmpeg's null output:
        // under load the rate measured for the file differs from the rate an H.265 stream states
        // itself, and the CLI then complains about its own output timestamps.)
        EXPECT_EQ(DecodedFrames(path),
                  std::to_string(f.videoFrames) + "," + std::to_string(f.videoFrames) + "\n");

        FrameProbe shown;
        CRecordPlayer player;
        player.SetVideoBufCallBack(&PlayerFrame, &shown);
        ASSERT_EQ(0, player.PlayFile(path, true));
        EXPECT_TRUE(shown.WaitFrames(5));
        ASSERT_EQ(0, player.Pause());
        ASSERT_TRUE(ztx::fixtures::WaitFor([&] {
            const int n = Count(shown);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return Count(shown) == n;
        }));
        for (int step = 0; step < 3; ++step) {
            const int before = Count(shown);
            ASSERT_EQ(0, player.NextStep(1, false));
            EXPECT_TRUE(shown.WaitFrames(before + 1)) << "step " << step;
        }
        player.Stop();
        player.SetVideoBufCallBack(nullptr, nullptr);
    }
}

TEST_F(Record, StopWithoutRecordingAndBadPathFail) {
    FrameProbe probe;
    CUrlVideoSession session;
    EXPECT_EQ(-1, session.StartSaveAvi((dir_ + "/closed.avi").c_str()));  // not open
    ASSERT_EQ(0, session.VideoInit(&probe, server_->Url("/h264").c_str(), 0));
    EXPECT_EQ(-1, FFMpegStopSaveAvi(session.GetContext()));
    EXPECT_EQ(-1, session.StartSaveAvi((dir_ + "/no/such/folder/x.avi").c_str()));
    EXPECT_EQ(-1, session.StartSaveAvi((dir_ + "/x.unknownext").c_str()));
    session.VideoFree();
}
}  // namespace

namespace {
// A source whose H.264 carries MP4-style (length-prefixed) packets: the AVI must get start codes.
TEST(RecordAnnexB, LengthPrefixedH264IsWrittenWithStartCodes) {
    ClipOptions opts;
    opts.container = "mp4";
    const std::string mp4 = MakeClip(opts);
    ASSERT_FALSE(mp4.empty());
    FFMpegContext ctx;
    ASSERT_TRUE(OpenWriterSource(ctx, mp4));
    ASSERT_EQ(1, ctx.pFormatCtx->streams[ctx.nVideoStreamIndex]->codecpar->extradata[0]);  // avcC

    const std::string avi = MakeTempDir("annexb") + "/out.avi";
    ASSERT_EQ(0, FFMpegStartSaveAvi(&ctx, avi.c_str()));
    // The writer takes the frame rate from the time the recording ran, so packets are fed at
    // the clip's own pace, as a live source delivers them.
    const AVRational tb = ctx.pFormatCtx->streams[ctx.nVideoStreamIndex]->time_base;
    const auto start = std::chrono::steady_clock::now();
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx.pFormatCtx, pkt) >= 0) {
        if (pkt->stream_index == ctx.nVideoStreamIndex && pkt->pts != AV_NOPTS_VALUE) {
            std::this_thread::sleep_until(
                start + std::chrono::microseconds(av_rescale_q(pkt->pts, tb, {1, 1000000})));
        }
        {
            std::lock_guard lock(ctx.recordMutex);
            FFMpegWriteRecordPacket(&ctx, pkt);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx));
    avformat_close_input(&ctx.pFormatCtx);

    const std::string data = ReadFile(avi);
    const size_t chunk = data.find("00dc", data.find("movi"));
    ASSERT_NE(std::string::npos, chunk);
    EXPECT_EQ(std::string("\0\0\0\1", 4), data.substr(chunk + 8, 4));
    const AviFacts f = Inspect(avi);
    EXPECT_EQ("h264", f.videoCodec);
    EXPECT_EQ(50, f.videoFrames);
    EXPECT_TRUE(f.decodesCleanly);
}
}  // namespace

namespace {
// The frame counters (mod 100) of a clip's pictures in file order, and whether the first packet
// is a key frame.
struct FrameOrder {
    std::vector<int> markers;
    bool firstKey = false;
};
FrameOrder ReadFrameOrder(const std::string& path) {
    FrameOrder out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        return out;
    }
    avformat_find_stream_info(fmt, nullptr);
    const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec =
        video >= 0 ? avcodec_find_decoder(fmt->streams[video]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (dec == nullptr || avcodec_parameters_to_context(dec, fmt->streams[video]->codecpar) < 0 ||
        avcodec_open2(dec, codec, nullptr) < 0) {
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
        return out;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool first = true;
    auto receive = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            int x = 0;
            int y = 0;
            QuadrantCentre(Quadrant::kTopLeft, frame->width, frame->height, &x, &y);
            out.markers.push_back(FrameFromMarkerLuma(frame->data[0][y * frame->linesize[0] + x]));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == video) {
            if (first) {
                out.firstKey = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
                first = false;
            }
            avcodec_send_packet(dec, pkt);
            receive();
        }
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return out;
}

// Recordings with pre-record start while the reader hands over a key frame: the start lands
// after the reader found the recording off and buffered the frame, before it looks again. Each
// start is pinned into that window by holding the pre-record queue while the recording starts.
TEST(RecordStart, StartsWhileAKeyFrameArrivesKeepEveryFrameOnceAndInOrder) {
    ClipOptions opts;
    opts.width = 160;
    opts.height = 96;
    opts.seconds = 4;  // 100 frames: the counter runs on across a repeat of the clip
    opts.keyInterval = 10;
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    FFMpegContext ctx;
    ASSERT_TRUE(OpenWriterSource(ctx, clip));
    ctx.nPreSaveSec = 1;
    std::vector<AVPacket*> packets;
    for (AVPacket* p = av_packet_alloc(); p != nullptr; p = av_packet_alloc()) {
        if (av_read_frame(ctx.pFormatCtx, p) < 0) {
            av_packet_free(&p);
            break;
        }
        packets.push_back(p);
    }
    ASSERT_EQ(100u, packets.size());

    // The reader: hands over packets as the test allows, in clip order, round and round.
    std::mutex m;
    std::condition_variable cv;
    int allowed = 0;
    int handed = 0;
    std::atomic<bool> inCall{false};
    bool stop = false;
    std::thread reader([&] {
        PreSaveState state;
        for (size_t i = 0;; ++i) {
            {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return stop || allowed > handed; });
                if (stop) {
                    break;
                }
            }
            inCall = true;
            FFMpegPreSaveAndRecord(&ctx, packets[i % packets.size()], &state, "Rtsp");
            inCall = false;
            std::lock_guard lock(m);
            ++handed;
            cv.notify_all();
        }
    });
    auto hand = [&](int n) {
        std::unique_lock lock(m);
        allowed += n;
        cv.notify_all();
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return handed == allowed; });
    };

    const std::string dir = MakeTempDir("record_start");
    std::vector<std::string> files;
    for (int round = 0; round < 8; ++round) {
        // A second or so buffered, up to the packet before a key frame (every tenth packet).
        ASSERT_TRUE(hand(20 - handed % 10));
        const std::string path = dir + "/start" + std::to_string(round) + ".avi";
        {
            std::unique_lock queue(ctx.preSaveList.lock);
            {
                std::lock_guard lock(m);
                ++allowed;  // the key frame
                cv.notify_all();
            }
            ASSERT_TRUE(WaitFor([&] { return inCall.load(); }, 60000));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // it waits for the queue
            ASSERT_EQ(0, FFMpegStartSaveAvi(&ctx, path.c_str()));
        }
        ASSERT_TRUE(hand(25));
        ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx));
        files.push_back(path);
    }
    {
        std::lock_guard lock(m);
        stop = true;
        cv.notify_all();
    }
    reader.join();
    ClearPreSaveAVPktList(&ctx);
    for (AVPacket*& p : packets) {
        av_packet_free(&p);
    }
    avformat_close_input(&ctx.pFormatCtx);

    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const FrameOrder f = ReadFrameOrder(path);
        EXPECT_TRUE(f.firstKey);
        // The buffered second, the key frame and the frames after it, each once.
        ASSERT_GE(f.markers.size(), 26u);
        for (size_t i = 1; i < f.markers.size(); ++i) {
            ASSERT_EQ((f.markers[i - 1] + 1) % 100, f.markers[i]) << "picture " << i;
        }
        EXPECT_TRUE(Inspect(path).decodesCleanly);
    }
}
}  // namespace
