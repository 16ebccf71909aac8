// The writer keeps a recording's index on disk as it goes rather than in memory: the files it
// ends are, byte for byte, what FFmpeg's AVI muxer writes with its own index, with empty chunks for
// skipped slots, sound in G.711 or AAC (whose skipped frames the muxer fills too), in one piece or
// in several past 1 GB.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/MediaClips.h"
#include "fixtures/Process.h"
#include "media/AviIndex.h"
#include "media/AviOutput.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace ztx::fixtures;

namespace {

constexpr uint32_t kHole = (1u << 30) + (1u << 20);

// An AVI output with the source's streams as the recording makes them.
AVFormatContext* OpenOutput(const std::string& path, const AVFormatContext* in) {
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "avi", path.c_str()) < 0) {
        return nullptr;
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* st = avformat_new_stream(oc, nullptr);
        avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            st->codecpar->codec_tag = ztx::avi::AviVideoFourCC(st->codecpar->codec_id);
            st->time_base = ztx::avi::kAviVideoTimeBase;
        } else {
            ztx::avi::SetAviAudioParams(st->codecpar);
            st->time_base = AVRational{1, st->codecpar->sample_rate};
        }
    }
    if (avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(oc, nullptr) < 0) {
        ztx::avi::CloseFormat(oc);
        return nullptr;
    }
    return oc;
}

// A JUNK chunk of kHole bytes between two chunks, sparse on the disk.
void WriteHole(AVIOContext* pb) {
    avio_write(pb, reinterpret_cast<const unsigned char*>("JUNK"), 4);
    avio_wl32(pb, kHole);
    avio_seek(pb, kHole, SEEK_CUR);
}

struct IndexCase {
    const char* name;
    ClipOptions::Audio audio;
    bool pastOneGb;
};

}  // namespace

class AviOwnIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(AviOwnIndex, TheFileIsWhatTheMuxerWritesWithItsOwnIndex) {
    ClipOptions opts;
    opts.audio = GetParam().audio;
    opts.seconds = 6;
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());
    const std::string dir = MakeTempDir("avi_own_index");
    AVFormatContext* in = nullptr;
    ASSERT_EQ(0, avformat_open_input(&in, clip.c_str(), nullptr, nullptr));
    ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
    const std::string muxers = dir + "/muxer.avi";
    const std::string ours = dir + "/own.avi";
    AVFormatContext* plain = OpenOutput(muxers, in);
    AVFormatContext* own = OpenOutput(ours, in);
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, own);
    ASSERT_TRUE(ztx::avi::BeginOwnIndex(own));

    // Pictures on the 10 ms slot clock with stretches held now and then; sound at its cursor,
    // a frame left out now and then (the muxer fills it with an empty chunk when it counts frames).
    AVPacket* pkt = av_packet_alloc();
    int64_t slot = 0;
    int64_t sound = 0;
    int pictures = 0;
    int soundPackets = 0;
    while (av_read_frame(in, pkt) >= 0) {
        const AVStream* st = plain->streams[pkt->stream_index];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (GetParam().pastOneGb && pictures == 60) {
                WriteHole(plain->pb);
                WriteHole(own->pb);
            }
            slot += pictures == 0 ? 0 : (pictures % 17 == 9 ? 230 : 4);
            pkt->pts = pkt->dts = slot;
            pkt->duration = 1;
            ++pictures;
        } else {
            const int64_t samples =
                pkt->duration > 0 ? av_rescale_q(pkt->duration, in->streams[pkt->stream_index]->time_base,
                                                 AVRational{1, st->codecpar->sample_rate})
                                  : 1024;
            sound += ++soundPackets % 13 == 0 ? 2 * samples : samples;
            pkt->pts = pkt->dts =
                av_rescale_q(sound - samples, AVRational{1, st->codecpar->sample_rate}, st->time_base);
            pkt->duration = av_rescale_q(samples, AVRational{1, st->codecpar->sample_rate}, st->time_base);
        }
        AVPacket* copy = av_packet_clone(pkt);
        ASSERT_GE(av_write_frame(plain, pkt), 0);
        ASSERT_GE(ztx::avi::WriteIndexedFrame(own, copy), 0);
        av_packet_free(&copy);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&in);
    ASSERT_EQ(0, av_write_trailer(plain));
    ASSERT_EQ(0, ztx::avi::WriteIndexedTrailer(own));
    ztx::avi::CloseFormat(plain);
    ztx::avi::CloseFormat(own);

    if (GetParam().pastOneGb) {
        ASSERT_GT(std::filesystem::file_size(ours), uintmax_t{1} << 30);
    }
    EXPECT_EQ(std::filesystem::file_size(muxers), std::filesystem::file_size(ours));
    EXPECT_EQ(0, RunProgram({"cmp", muxers, ours}, dir + "/cmp.log")) << "the files differ";
}

INSTANTIATE_TEST_SUITE_P(Files, AviOwnIndex,
                         ::testing::Values(IndexCase{"G711", ClipOptions::Audio::kPcmu, false},
                                           IndexCase{"Aac", ClipOptions::Audio::kAac, false},
                                           IndexCase{"G711PastOneGb", ClipOptions::Audio::kPcmu, true},
                                           IndexCase{"AacPastOneGb", ClipOptions::Audio::kAac, true}),
                         [](const auto& info) { return std::string(info.param.name); });
