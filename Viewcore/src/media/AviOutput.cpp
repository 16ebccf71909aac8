#include "media/AviOutput.h"

#include <algorithm>

#include "media/AviIndex.h"
#include "media/FFMpegContext.h"
#include "os/Os.h"

namespace ztx::avi {

// The FourCC readers expect for each video codec the engine records; the muxer has no default
// for HEVC and would otherwise write 0, which readers take for raw video.
uint32_t AviVideoFourCC(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_H264:
            return MKTAG('H', '2', '6', '4');
        case AV_CODEC_ID_HEVC:
            return MKTAG('H', 'E', 'V', 'C');
        case AV_CODEC_ID_MJPEG:
            return MKTAG('M', 'J', 'P', 'G');
        case AV_CODEC_ID_MPEG4:
            return MKTAG('F', 'M', 'P', '4');
        default:
            return 0;
    }
}

namespace {
const AVCodecParameters* SourceParams(FFMpegContext* ctx, int index, AVCodecContext* dec,
                                      AVCodecParameters* scratch) {
    if (ctx->pFormatCtx != nullptr && index >= 0) {
        return ctx->pFormatCtx->streams[index]->codecpar;
    }
    // P2P: no demuxer; the decoder knows the parameters.
    if (dec != nullptr && avcodec_parameters_from_context(scratch, dec) >= 0) {
        return scratch;
    }
    return nullptr;
}

}  // namespace

AVStream* AddAviVideoStream(FFMpegContext* ctx, AVFormatContext* oc) {
    AVCodecParameters* scratch = avcodec_parameters_alloc();
    const AVCodecParameters* src = SourceParams(ctx, ctx->nVideoStreamIndex, ctx->pVideoCodecCtx, scratch);
    AVStream* st = src != nullptr ? avformat_new_stream(oc, nullptr) : nullptr;
    bool ok = st != nullptr && avcodec_parameters_copy(st->codecpar, src) >= 0;
    if (ok && src->codec_id == AV_CODEC_ID_H264 && src->extradata_size > 0 && src->extradata[0] == 1) {
        // avcC-style source: the AVI gets Annex B start codes.
        const AVBitStreamFilter* f = av_bsf_get_by_name("h264_mp4toannexb");
        ok = f != nullptr && av_bsf_alloc(f, &ctx->pAnnexbFilter) >= 0 &&
             avcodec_parameters_copy(ctx->pAnnexbFilter->par_in, src) >= 0;
        if (ok) {
            ctx->pAnnexbFilter->time_base_in = kAviVideoTimeBase;
            ok = av_bsf_init(ctx->pAnnexbFilter) >= 0 &&
                 avcodec_parameters_copy(st->codecpar, ctx->pAnnexbFilter->par_out) >= 0;
        }
    }
    avcodec_parameters_free(&scratch);
    if (!ok) {
        return nullptr;
    }
    st->id = ctx->nVideoStreamIndex;
    st->codecpar->codec_tag = AviVideoFourCC(st->codecpar->codec_id);
    st->codecpar->bit_rate = 4000000;
    st->codecpar->width = ctx->nWidth.load();
    st->codecpar->height = ctx->nHeight.load();
    st->time_base = kAviVideoTimeBase;
    return st;
}

// Audio parameters as an AVI header must describe them.
void SetAviAudioParams(AVCodecParameters* par) {
    par->codec_tag = 0;
    if (par->codec_id == AV_CODEC_ID_AAC) {
        if (par->frame_size == 0) {
            // Without it the AVI header describes AAC as a byte stream and players split its chunks.
            par->frame_size = 1024;
        }
        // Readers give an AVI's AAC the largest frame size as block_align; written back, it becomes
        // the stream's sample size and readers then count its time in bytes, two chunks to one time
        // stamp.
        par->block_align = 0;
    } else if (par->codec_id == AV_CODEC_ID_PCM_MULAW || par->codec_id == AV_CODEC_ID_PCM_ALAW) {
        // G.711 is a byte a sample. A decoder's parameters (P2P) give the bit rate of its 16-bit
        // output; the header's clock would then run twice as fast as the sound, and readers
        // hand the sound out ahead of the picture and seek it to twice the time.
        const int channels = std::max(1, par->ch_layout.nb_channels);
        par->bits_per_coded_sample = 8;
        par->block_align = channels;
        par->bit_rate = static_cast<int64_t>(par->sample_rate) * channels * 8;
    }
}

AVStream* AddAviAudioStream(FFMpegContext* ctx, AVFormatContext* oc) {
    AVCodecParameters* scratch = avcodec_parameters_alloc();
    const AVCodecParameters* src = SourceParams(ctx, ctx->nAudioStreamIndex, ctx->pAudioCodecCtx, scratch);
    AVStream* st = src != nullptr ? avformat_new_stream(oc, nullptr) : nullptr;
    const bool ok = st != nullptr && avcodec_parameters_copy(st->codecpar, src) >= 0 && src->sample_rate > 0;
    avcodec_parameters_free(&scratch);
    if (!ok) {
        return nullptr;
    }
    st->id = ctx->nAudioStreamIndex;
    SetAviAudioParams(st->codecpar);
    st->time_base = AVRational{1, st->codecpar->sample_rate};
    return st;
}

void CloseFormat(AVFormatContext* oc) {
    if (oc != nullptr) {
        EndOwnIndex(oc);
        if (!(oc->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&oc->pb);
        }
        avformat_free_context(oc);
    }
}

void FreeOutput(FFMpegContext* ctx) {
    CloseFormat(ctx->pOutFormatCtx);
    ctx->pOutFormatCtx = nullptr;
    ctx->pOutVideoStream = nullptr;
    ctx->pOutAudioStream = nullptr;
    av_bsf_free(&ctx->pAnnexbFilter);
}

int AudioSampleRate(const FFMpegContext* ctx) {
    return ctx->pOutAudioStream != nullptr ? ctx->pOutAudioStream->codecpar->sample_rate : 0;
}

// A failure of the file itself (a full disk), not a packet the muxer refused: the file ends.
void NoteWriteFailure(FFMpegContext* ctx, int error) {
    const AVIOContext* pb = ctx->pOutFormatCtx->pb;
    if (pb != nullptr && pb->error < 0 && ctx->nRecordWriteError.load() == 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(pb->error, text, sizeof text);
        OsDebugPrint("Writing %s failed (%s): the file ends", ctx->szSavePath, text);
        ctx->nRecordWriteError = pb->error;
    } else if (error < 0) {
        OsDebugPrint("av_write_frame error %s", ctx->szSavePath);
    }
}

bool WriteOne(FFMpegContext* ctx, AVPacket* out) {
    const bool picture =
        ctx->pOutVideoStream != nullptr && out->stream_index == ctx->pOutVideoStream->index && out->size > 0;
    const bool key = (out->flags & AV_PKT_FLAG_KEY) != 0;
    const int ret = WriteIndexedFrame(ctx->pOutFormatCtx, out);
    if (ret < 0) {
        NoteWriteFailure(ctx, ret);
        return false;
    }
    if (picture) {
        ctx->recordVideoKeys.push_back(key ? 1 : 0);
    }
    return true;
}
}  // namespace ztx::avi
