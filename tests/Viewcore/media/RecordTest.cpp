#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "FrameProbe.h"
#include "RecordCount.h"
#include "fixtures/MediaClips.h"
#include "fixtures/OpenDeadline.h"
#include "fixtures/Process.h"
#include "fixtures/RtspServer.h"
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

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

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

TEST(VideoFreq, FromElapsedTimeOrFromTheAudioClock) {
    struct Case {
        int64_t frames, elapsedMs, samples;
        int rate;
        int expected;
    };
    const Case cases[] = {
        {250, 10000, 0, 0, 2500},           // 25 fps from the elapsed time
        {250, 12345, 80000, 8000, 2500},    // the audio clock wins over the ticks
        {250, 12345, 160000, 16000, 2500},  // at the source's own sample rate
        {0, 5000, 0, 0, 3000},              // nothing written: replaced by 30 fps
        {10, 0, 0, 0, 24},                  // no elapsed time: the default
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, FFMpegComputeVideoFreq(c.frames, c.elapsedMs, c.samples, c.rate)) << c.frames;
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
    // The rate is measured against the sound the source sent with the pictures, however many
    // pictures a second it managed to send: the pictures last as long as the sound.
    EXPECT_GT(a.rate, 0u);
    EXPECT_NEAR(a.videoFrames * 100.0 / a.rate, a.duration, 0.2);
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
    EXPECT_NEAR(f.videoFrames * 100.0 / f.rate, f.duration, 0.2);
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
    ASSERT_EQ(0, avformat_open_input(&ctx.pFormatCtx, mp4.c_str(), nullptr, nullptr));
    avformat_find_stream_info(ctx.pFormatCtx, nullptr);
    ctx.nVideoStreamIndex = av_find_best_stream(ctx.pFormatCtx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(ctx.nVideoStreamIndex, 0);
    const AVCodecParameters* par = ctx.pFormatCtx->streams[ctx.nVideoStreamIndex]->codecpar;
    ASSERT_EQ(1, par->extradata[0]);  // avcC
    ctx.nVideoCodecId = par->codec_id;
    ctx.nWidth = par->width;
    ctx.nHeight = par->height;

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
