#include <algorithm>
#include <vector>

#include "media/AviCutEnd.h"
#include "media/AviHeader.h"
#include "media/AviOutput.h"
#include "media/FFMpegContext.h"

using namespace ztx::avi;

namespace {
struct FinishIo {
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    AVPacket* pkt = av_packet_alloc();
    ~FinishIo() {
        av_packet_free(&pkt);
        if (out != nullptr) {
            avio_closep(&out->pb);
            avformat_free_context(out);
        }
        avformat_close_input(&in);
    }
};
}  // namespace

int FFMpegFinishCutAvi(const char* path, const char* tmpPath, int* seconds) {
    FinishIo io;
    if (io.pkt == nullptr || avformat_open_input(&io.in, path, nullptr, nullptr) < 0 ||
        avformat_find_stream_info(io.in, nullptr) < 0 ||
        avformat_alloc_output_context2(&io.out, nullptr, "avi", tmpPath) < 0) {
        return -1;
    }
    // Input stream index -> output stream index, -1 for streams left out.
    std::vector<int> map(io.in->nb_streams, -1);
    int videoIn = -1;
    for (unsigned i = 0; i < io.in->nb_streams; ++i) {
        const AVStream* src = io.in->streams[i];
        const AVMediaType type = src->codecpar->codec_type;
        if ((type != AVMEDIA_TYPE_VIDEO || videoIn >= 0) && type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        AVStream* st = avformat_new_stream(io.out, nullptr);
        if (st == nullptr || avcodec_parameters_copy(st->codecpar, src->codecpar) < 0) {
            return -1;
        }
        st->id = src->id;
        if (type == AVMEDIA_TYPE_VIDEO) {
            videoIn = static_cast<int>(i);
            st->codecpar->codec_tag = AviVideoFourCC(st->codecpar->codec_id);
            st->time_base = kAviVideoTimeBase;
        } else {
            SetAviAudioParams(st->codecpar);
            st->time_base = src->time_base;
        }
        map[i] = st->index;
    }
    if (videoIn < 0 || avio_open(&io.out->pb, tmpPath, AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(io.out, nullptr) < 0) {
        return -1;
    }
    // Each picture keeps its slot: the empty chunks between pictures (a held picture) are
    // written again by the muxer, so the file keeps its length and its sound stays in step.
    int64_t slots = 0;
    double audioEnd = 0;
    bool written = false;
    while (av_read_frame(io.in, io.pkt) >= 0) {
        const int si = io.pkt->stream_index;
        // The chunk the crash cut short is left out: it would not decode.
        if (map[si] < 0 || (io.pkt->flags & AV_PKT_FLAG_CORRUPT) != 0) {
            av_packet_unref(io.pkt);
            continue;
        }
        AVStream* st = io.out->streams[map[si]];
        io.pkt->pos = -1;
        if (si == videoIn) {
            const int64_t slot = io.pkt->dts != AV_NOPTS_VALUE ? io.pkt->dts : io.pkt->pts;
            io.pkt->pts = io.pkt->dts = slot != AV_NOPTS_VALUE && slot >= slots ? slot : slots;
            io.pkt->duration = 1;
            slots = io.pkt->dts + 1;
        } else {
            const AVRational tb = io.in->streams[si]->time_base;
            if (io.pkt->pts != AV_NOPTS_VALUE) {
                audioEnd = std::max(audioEnd, (io.pkt->pts + io.pkt->duration) * av_q2d(tb));
            }
            av_packet_rescale_ts(io.pkt, tb, st->time_base);
        }
        io.pkt->stream_index = st->index;
        written = av_write_frame(io.out, io.pkt) >= 0 || written;
        av_packet_unref(io.pkt);
    }
    if (slots == 0 || !written || av_write_trailer(io.out) < 0) {
        return -1;
    }
    avio_closep(&io.out->pb);
    int freq = ReadVideoFreq(path);
    if (freq == kAviVideoTimeBase.den && audioEnd > 0) {
        // Cut before the writer first stored its rate: the audio clock gives the length.
        freq = static_cast<int>(static_cast<double>(slots) * 100 / audioEnd);
    }
    if (freq < 1 || freq > 300000) {
        freq = kAviVideoTimeBase.den;
    }
    PatchVideoFreq(tmpPath, freq);
    if (seconds != nullptr) {
        // Counted as the writer counts a closed file: whole seconds, plus one.
        *seconds = static_cast<int>(slots * 100 / freq + 1);
    }
    return 0;
}

int FFMpegMendCutAviInPlace(const char* path, int* seconds) {
    // Which pictures are key frames: FFmpeg's demuxer and parser find them without an index.
    std::vector<uint8_t> keys;
    {
        FinishIo io;
        if (io.pkt == nullptr || avformat_open_input(&io.in, path, nullptr, nullptr) < 0 ||
            avformat_find_stream_info(io.in, nullptr) < 0) {
            return -1;
        }
        const int video = av_find_best_stream(io.in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        while (video >= 0 && av_read_frame(io.in, io.pkt) >= 0) {
            if (io.pkt->stream_index == video && io.pkt->size > 0) {
                keys.push_back((io.pkt->flags & AV_PKT_FLAG_KEY) != 0 ? 1 : 0);
            }
            av_packet_unref(io.pkt);
        }
    }
    AviCutEnd end;
    if (!FFMpegEndFailedAvi(path, keys, &end) || end.pictures == 0) {
        return -1;
    }
    int freq = ReadVideoFreq(path);
    if (freq <= 0) {
        freq = 2500;
    }
    if (seconds != nullptr) {
        *seconds = static_cast<int>(end.videoChunks * 100 / freq + 1);
    }
    return 0;
}
