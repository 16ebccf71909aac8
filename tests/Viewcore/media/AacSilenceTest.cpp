// The silence that fills a gap in a recording's AAC sound, for each kind of AAC a camera sends:
// FFmpeg's reader decodes it without complaint, it lasts as long as the gap, and the sound after
// the gap keeps its place.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/AviTimeline.h"
#include "fixtures/MediaClips.h"
#include "fixtures/ProbedFrames.h"
#include "media/AviSound.h"
#include "media/FFMpegContext.h"

using namespace ztx::fixtures;

namespace {

struct AacKind {
    const char* name;
    std::vector<uint8_t> config;  // AudioSpecificConfig
    int outRate;                  // the rate the decoder plays
    int frameSamples;             // output samples a frame
    bool toneFrames;              // FFmpeg's encoder can make this kind's sound (at the core rate)
};

void Write(FFMpegContext*, AVFormatContext* oc, AVPacket* pkt) {
    av_write_frame(oc, pkt);
}

// AAC-LC frames of a 1 kHz tone at 16 kHz, made by FFmpeg's encoder: the core of each kind but LD.
std::vector<std::vector<uint8_t>> ToneFrames(int count) {
    std::vector<std::vector<uint8_t>> out;
    const AVCodec* enc = avcodec_find_encoder_by_name("aac");
    AVCodecContext* c = avcodec_alloc_context3(enc);
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = 16000;
    c->bit_rate = 32000;
    av_channel_layout_default(&c->ch_layout, 1);
    if (avcodec_open2(c, enc, nullptr) < 0) {
        avcodec_free_context(&c);
        return out;
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    for (int i = 0; static_cast<int>(out.size()) < count && i < count + 8; ++i) {
        frame->nb_samples = c->frame_size;
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        av_frame_get_buffer(frame, 0);
        auto* s = reinterpret_cast<float*>(frame->data[0]);
        for (int n = 0; n < frame->nb_samples; ++n) {
            s[n] = 0.8f * static_cast<float>(std::sin(2 * M_PI * 1000 * (i * c->frame_size + n) / 16000.0));
        }
        frame->pts = static_cast<int64_t>(i) * c->frame_size;
        avcodec_send_frame(c, frame);
        av_frame_unref(frame);
        while (avcodec_receive_packet(c, pkt) >= 0) {
            out.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return out;
}

class AacSilence : public ::testing::TestWithParam<AacKind> {};

}  // namespace

TEST_P(AacSilence, AGapIsFilledAsLongAsItLastsAndTheSoundAfterItKeepsItsPlace) {
    const AacKind& kind = GetParam();
    const std::string path = MakeTempDir("aac_silence") + "/sound.avi";
    AVFormatContext* oc = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&oc, nullptr, "avi", path.c_str()), 0);
    AVStream* st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = AV_CODEC_ID_AAC;
    st->codecpar->sample_rate = kind.outRate;
    st->codecpar->frame_size = kind.frameSamples;
    av_channel_layout_default(&st->codecpar->ch_layout, 1);
    st->codecpar->extradata =
        static_cast<uint8_t*>(av_mallocz(kind.config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(kind.config.begin(), kind.config.end(), st->codecpar->extradata);
    st->codecpar->extradata_size = static_cast<int>(kind.config.size());
    st->time_base = AVRational{1, kind.outRate};
    ASSERT_GE(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(oc, nullptr), 0);

    FFMpegContext ctx;
    int64_t samples = 0;
    const AviSoundOut out{oc, st, &samples, &Write};
    const auto tone = kind.toneFrames ? ToneFrames(8) : std::vector<std::vector<uint8_t>>{};
    const auto writeTone = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && i < tone.size(); ++i) {
            AVPacket* pkt = av_packet_alloc();
            av_new_packet(pkt, static_cast<int>(tone[i].size()));
            std::copy(tone[i].begin(), tone[i].end(), pkt->data);
            pkt->duration = kind.frameSamples;
            AviWriteSound(&ctx, out, pkt);
            av_packet_free(&pkt);
        }
    };
    writeTone(0, 4);
    const int64_t gapAt = samples;
    const int64_t gap = 5 * kind.frameSamples;
    AviWriteSilence(&ctx, out, gap);
    EXPECT_EQ(gapAt + gap, samples) << "the gap is filled to its end";
    writeTone(4, 8);
    ASSERT_GE(av_write_trailer(oc), 0);
    avio_closep(&oc->pb);
    avformat_free_context(oc);

    EXPECT_TRUE(DecodesCleanly(path, path + ".log"));
    const AviTimeline t = ReadAviTimeline(path);
    EXPECT_NEAR(static_cast<double>(samples) / kind.outRate, t.soundSeconds, 1e-6)
        << "plays as long as written";
    if (kind.toneFrames) {
        // The tone comes back as far after its first start as its frames were written after the
        // first tone frame (the encoder's first frame is quiet; the decoder's delay is the same).
        ASSERT_FALSE(t.gaps.empty());
        const double firstTone = t.gaps.front().first < 0.01 ? t.gaps.front().second : 0;
        double end = 0;
        for (const auto& [at, length] : t.gaps) {
            end = at > 0.1 ? std::max(end, at + length) : end;
        }
        const double frame = static_cast<double>(kind.frameSamples) / kind.outRate;
        EXPECT_NEAR(static_cast<double>(gapAt + gap) / kind.outRate - frame, end - firstTone, 0.25 * frame);
    } else {
        EXPECT_TRUE(t.gaps.empty() && t.tones.empty()) << "silence";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AacSilence,
                         ::testing::Values(AacKind{"Lc", {0x14, 0x08}, 16000, 1024, true},
                                           AacKind{"HeAac", {0x2C, 0x0A, 0x88, 0x00}, 32000, 2048, true},
                                           AacKind{"Ld512", {0xB9, 0x88, 0x00}, 48000, 512, false},
                                           AacKind{"Ld480", {0xB9, 0x8C, 0x00}, 48000, 480, false}),
                         [](const auto& info) { return std::string(info.param.name); });
