#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "media/AviCutEnd.h"
#include "media/AviHeader.h"
#include "media/AviOutput.h"
#include "media/FFMpegContext.h"

using namespace ztx::avi;

namespace {
// Whether a picture is a key frame, as FFmpeg's parser reads it from the picture itself.
class PictureKinds {
public:
    explicit PictureKinds(const AVCodecParameters* par) {
        if (par == nullptr) {
            return;
        }
        const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
        m_intraOnly = desc != nullptr && (desc->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
        m_parser = av_parser_init(par->codec_id);
        m_codec = avcodec_alloc_context3(nullptr);
        if (m_parser == nullptr || m_codec == nullptr || avcodec_parameters_to_context(m_codec, par) < 0) {
            Free();
            return;
        }
        m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    }
    ~PictureKinds() { Free(); }
    PictureKinds(const PictureKinds&) = delete;
    PictureKinds& operator=(const PictureKinds&) = delete;

    bool IsKey(const AVPacket* pkt) {
        if (m_intraOnly) {
            return true;
        }
        if (m_parser == nullptr) {
            return false;
        }
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(m_parser, m_codec, &out, &outSize, pkt->data, pkt->size, pkt->pts, pkt->dts,
                         pkt->pos);
        return m_parser->key_frame == 1 ||
               (m_parser->key_frame == -1 && m_parser->pict_type == AV_PICTURE_TYPE_I);
    }

private:
    void Free() {
        if (m_parser != nullptr) {
            av_parser_close(m_parser);
            m_parser = nullptr;
        }
        avcodec_free_context(&m_codec);
    }
    AVCodecParserContext* m_parser = nullptr;
    AVCodecContext* m_codec = nullptr;
    bool m_intraOnly = false;
};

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

// A file past 1 GB goes on in further RIFF pieces. Cut by a crash, the muxer's indexes end with
// its first piece, which a reader may follow and stop there.
bool HasLaterRiffPiece(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    uint8_t h[8] = {};
    bool later = false;
    if (std::fread(h, 1, 8, f) == 8) {
        const uint32_t size = h[4] | h[5] << 8 | h[6] << 16 | static_cast<uint32_t>(h[7]) << 24;
        later = fseeko(f, static_cast<off_t>(8) + size + (size & 1), SEEK_SET) == 0 &&
                std::fread(h, 1, 4, f) == 4 && std::memcmp(h, "RIFF", 4) == 0;
    }
    std::fclose(f);
    return later;
}
}  // namespace

int FFMpegFinishCutAvi(const char* path, const char* tmpPath, int* seconds) {
    if (HasLaterRiffPiece(path)) {
        return -1;  // mended where it lies, which also needs no room for a copy of it
    }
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
        *seconds = NameSeconds(slots, freq);
    }
    return 0;
}

int FFMpegMendCutAviInPlace(const char* path, int* seconds) {
    // Which pictures are key frames: the parser reads it from each picture as the mend walks the
    // chunks. (A reader would stop where the muxer's indexes stop, at the end of a RIFF piece.)
    FinishIo io;
    if (io.pkt == nullptr || avformat_open_input(&io.in, path, nullptr, nullptr) < 0 ||
        avformat_find_stream_info(io.in, nullptr) < 0) {
        return -1;
    }
    const int video = av_find_best_stream(io.in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    PictureKinds kinds(video >= 0 ? io.in->streams[video]->codecpar : nullptr);
    const auto isKey = [&](const uint8_t* data, size_t size) {
        av_packet_unref(io.pkt);
        io.pkt->data = const_cast<uint8_t*>(data);
        io.pkt->size = static_cast<int>(size);
        const bool key = kinds.IsKey(io.pkt);
        io.pkt->data = nullptr;
        io.pkt->size = 0;
        return key;
    };
    AviCutEnd end;
    // Left as it was (unreadable, a layout this writer does not make), or nothing to play: not mended.
    if (!FFMpegEndFailedAviKeyedBy(path, isKey, &end) || end.pictures == 0 ||
        (!end.indexed && !end.waitsForRoom)) {
        return -1;
    }
    int freq = ReadVideoFreq(path);
    if (freq <= 0) {
        freq = 2500;
    }
    if (seconds != nullptr) {
        *seconds = NameSeconds(end.videoChunks, freq);
    }
    return end.indexed ? 0 : 1;
}
