// AAC sound whose frames sit half a frame off the pictures, its stamps wandering by a sample as a
// source's do (a clip stamped in milliseconds, sent at 16 kHz): every frame goes into the file
// one after the other, none left out and no silence between them.
#include <gtest/gtest.h>

#include <string>

#include "AviProbe.h"
#include "WriterSource.h"
#include "fixtures/AviTimeline.h"
#include "fixtures/MediaClips.h"
#include "media/FFMpegContext.h"

namespace {

using namespace ztx::fixtures;

constexpr int kRate = 16000;
constexpr int kFrame = 1024;

struct Case {
    const char* what;
    int offset;  // where the sound's frames start after the first picture, in samples
    int wander;  // added to the stamp of every third frame from the second on
};

TEST(RecordAacStamps, FramesHalfAFrameOffTheirPicturesGoOnWhereTheirStampsWander) {
    ClipOptions opts;
    opts.audio = ClipOptions::Audio::kAac;
    opts.audioRate = kRate;
    opts.width = 160;
    opts.height = 96;
    opts.seconds = 6;
    opts.container = "mkv";
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    const std::string dir = MakeTempDir("record_aac_stamps");
    const Case cases[] = {
        {"a sample short of half a frame, then half a frame", kFrame / 2 - 1, 1},
        {"half a frame, then a sample short of it", kFrame / 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FFMpegContext ctx;
        ASSERT_TRUE(OpenWriterSource(ctx, clip, true));
        AVStream* sound = ctx.pFormatCtx->streams[ctx.nAudioStreamIndex];
        sound->time_base = AVRational{1, kRate};
        const std::string path = dir + "/" + c.what + ".avi";
        ASSERT_EQ(0, FFMpegStartSaveAvi(&ctx, path.c_str()));
        int64_t frames = 0;
        WriteSourcePackets(ctx, [&](AVPacket* pkt) {
            if (pkt->stream_index != ctx.nAudioStreamIndex) {
                return true;
            }
            const int64_t k = frames++;
            pkt->pts = pkt->dts = k * kFrame + c.offset + (k % 3 == 1 ? c.wander : 0);
            pkt->duration = kFrame;
            return true;
        });
        ASSERT_EQ(0, FFMpegStopSaveAvi(&ctx, nullptr, nullptr));
        avformat_close_input(&ctx.pFormatCtx);

        const AviTimeline t = ReadAviTimeline(path);
        const double video = StreamDurations(path).first;
        EXPECT_NEAR(video, t.soundSeconds, static_cast<double>(kFrame) / kRate);
        // Past the decoder's start, the sound plays on without a break until its last frame.
        for (const auto& [at, length] : t.gaps) {
            if (at >= 0.2 && at < video - 0.2) {
                EXPECT_LT(length, 0.01) << "sound missing at " << at << " s";
            }
        }
    }
}

}  // namespace
