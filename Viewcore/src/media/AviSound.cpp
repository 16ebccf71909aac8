#include "media/AviSound.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/FFMpegContext.h"
#include "os/Os.h"

namespace {
int Rate(const AviSoundOut& out) {
    return out.st->codecpar->sample_rate;
}

int Channels(const AviSoundOut& out) {
    return std::max(1, out.st->codecpar->ch_layout.nb_channels);
}

int AacFrameSamples(const AVCodecParameters* par) {
    return par->frame_size > 0 ? par->frame_size : 1024;
}

// Stamps a packet at the cursor and writes it; the cursor moves on by its samples.
void WriteAtCursor(FFMpegContext* ctx, const AviSoundOut& out, AVPacket* pkt, int64_t samples) {
    const AVRational perSample{1, Rate(out)};
    pkt->stream_index = out.st->index;
    pkt->pos = -1;
    pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->pts = pkt->dts = av_rescale_q(*out.samples, perSample, out.st->time_base);
    pkt->duration = av_rescale_q(samples, perSample, out.st->time_base);
    *out.samples += samples;
    out.write(ctx, out.oc, pkt);
}

int AdtsRateIndex(int rate) {
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
    for (int i = 0; i < 13; ++i) {
        if (kRates[i] == rate) {
            return i;
        }
    }
    return -1;
}

// One silent AAC-LC frame from FFmpeg's own encoder at the stream's rate and channels; with an
// ADTS header when the stream carries no decoder configuration (its frames then carry theirs).
std::vector<uint8_t> MakeAacSilence(const AVCodecParameters* par) {
    std::vector<uint8_t> out;
    const AVCodec* enc = avcodec_find_encoder_by_name("aac");
    AVCodecContext* c = enc != nullptr ? avcodec_alloc_context3(enc) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    const int channels = std::max(1, par->ch_layout.nb_channels);
    if (c != nullptr && frame != nullptr && pkt != nullptr) {
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = par->sample_rate;
        c->bit_rate = 16000L * channels;
        av_channel_layout_default(&c->ch_layout, channels);
        const auto prepare = [&] {
            frame->nb_samples = c->frame_size;
            frame->format = c->sample_fmt;
            frame->sample_rate = c->sample_rate;
            return av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) >= 0 &&
                   av_frame_get_buffer(frame, 0) >= 0;
        };
        const bool open = avcodec_open2(c, enc, nullptr) >= 0 && c->frame_size == AacFrameSamples(par);
        // The encoder's first packets carry its start-up delay: a later one is steady silence.
        for (int i = 0; open && i < 4 && prepare(); ++i) {
            av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, channels, c->sample_fmt);
            frame->pts = static_cast<int64_t>(i) * c->frame_size;
            const bool sent = avcodec_send_frame(c, frame) >= 0;
            av_frame_unref(frame);
            while (sent && avcodec_receive_packet(c, pkt) >= 0) {
                out.assign(pkt->data, pkt->data + pkt->size);
                av_packet_unref(pkt);
            }
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    const int index = AdtsRateIndex(par->sample_rate);
    if (!out.empty() && par->extradata_size == 0 && index >= 0) {
        const size_t len = out.size() + 7;
        const uint8_t head[7] = {0xFF,
                                 0xF1,
                                 static_cast<uint8_t>(1 << 6 | index << 2 | (channels >> 2 & 1)),
                                 static_cast<uint8_t>((channels & 3) << 6 | (len >> 11 & 3)),
                                 static_cast<uint8_t>(len >> 3 & 0xFF),
                                 static_cast<uint8_t>((len & 7) << 5 | 0x1F),
                                 0xFC};
        out.insert(out.begin(), head, head + 7);
    }
    if (out.empty()) {
        OsDebugPrint("AVI sound: no silent AAC frame at %d Hz", par->sample_rate);
    }
    return out;
}
}  // namespace

int64_t AviSoundPacketSamples(const FFMpegContext* ctx, const AVStream* st, const AVPacket* pkt) {
    const AVCodecParameters* par = st->codecpar;
    if (pkt->duration > 0 && ctx->pFormatCtx != nullptr && ctx->nAudioStreamIndex >= 0) {
        return av_rescale_q(pkt->duration, ctx->pFormatCtx->streams[ctx->nAudioStreamIndex]->time_base,
                            AVRational{1, par->sample_rate});
    }
    if (pkt->duration > 0) {
        return pkt->duration;
    }
    if (par->codec_id == AV_CODEC_ID_PCM_MULAW || par->codec_id == AV_CODEC_ID_PCM_ALAW) {
        return pkt->size / std::max(1, par->ch_layout.nb_channels);
    }
    if (par->codec_id == AV_CODEC_ID_PCM_S16LE) {
        return pkt->size / (2 * std::max(1, par->ch_layout.nb_channels));
    }
    return AacFrameSamples(par);
}

void AviWriteSound(FFMpegContext* ctx, const AviSoundOut& out, const AVPacket* pkt) {
    AVPacket* copy = av_packet_alloc();
    if (copy == nullptr || av_packet_ref(copy, pkt) < 0) {
        av_packet_free(&copy);
        return;
    }
    WriteAtCursor(ctx, out, copy, AviSoundPacketSamples(ctx, out.st, pkt));
    av_packet_free(&copy);
}

void AviWriteSilence(FFMpegContext* ctx, const AviSoundOut& out, int64_t samples) {
    const AVCodecParameters* par = out.st->codecpar;
    int bytesPerSample = 0;
    uint8_t fill = 0;
    switch (par->codec_id) {
        case AV_CODEC_ID_PCM_MULAW:
            bytesPerSample = 1;
            fill = 0xFF;
            break;
        case AV_CODEC_ID_PCM_ALAW:
            bytesPerSample = 1;
            fill = 0xD5;
            break;
        case AV_CODEC_ID_PCM_S16LE:
            bytesPerSample = 2;
            break;
        case AV_CODEC_ID_AAC:
            break;
        default:
            return;
    }
    AVPacket* pkt = av_packet_alloc();
    if (pkt == nullptr) {
        return;
    }
    if (par->codec_id == AV_CODEC_ID_AAC) {
        const int frame = AacFrameSamples(par);
        if (ctx->aacSilence.empty()) {
            ctx->aacSilence = MakeAacSilence(par);
        }
        const int size = static_cast<int>(ctx->aacSilence.size());
        for (int64_t n = (samples + frame / 2) / frame; n > 0 && size > 0; --n) {
            if (av_new_packet(pkt, size) < 0) {
                break;
            }
            std::memcpy(pkt->data, ctx->aacSilence.data(), ctx->aacSilence.size());
            WriteAtCursor(ctx, out, pkt, frame);
            av_packet_unref(pkt);
        }
    } else {
        // Chunks of at most a second, as a source's own sound comes.
        const int channels = Channels(out);
        while (samples > 0) {
            const int64_t n = std::min<int64_t>(samples, Rate(out));
            if (av_new_packet(pkt, static_cast<int>(n * channels * bytesPerSample)) < 0) {
                break;
            }
            std::memset(pkt->data, fill, static_cast<size_t>(pkt->size));
            WriteAtCursor(ctx, out, pkt, n);
            av_packet_unref(pkt);
            samples -= n;
        }
    }
    av_packet_free(&pkt);
}

void AviPlaceSound(FFMpegContext* ctx, const AviSoundOut& out, const AVPacket* pkt, int64_t target) {
    // Stamps in milliseconds (P2P) or from a jittery clock are off by a few samples: that much
    // is neither filled nor counted as late.
    const int64_t tolerance = Rate(out) / 50;
    if (target > *out.samples + tolerance) {
        AviWriteSilence(ctx, out, target - *out.samples);
    }
    AviWriteSound(ctx, out, pkt);
}

void AviFillSoundTo(FFMpegContext* ctx, const AviSoundOut& out, int64_t end) {
    if (end > *out.samples) {
        AviWriteSilence(ctx, out, end - *out.samples);
    }
}

bool AviSplitSound(const AVStream* st, AVRational srcTb, const AVPacket* pkt, int64_t samples,
                   AVPacket** head, AVPacket** tail) {
    const AVCodecParameters* par = st->codecpar;
    const int channels = std::max(1, par->ch_layout.nb_channels);
    int bytes = 0;
    switch (par->codec_id) {
        case AV_CODEC_ID_PCM_MULAW:
        case AV_CODEC_ID_PCM_ALAW:
            bytes = channels;
            break;
        case AV_CODEC_ID_PCM_S16LE:
            bytes = 2 * channels;
            break;
        default:
            return false;
    }
    const int64_t cut = samples * bytes;
    if (samples <= 0 || cut >= pkt->size) {
        return false;
    }
    *head = av_packet_clone(pkt);
    *tail = av_packet_clone(pkt);
    if (*head == nullptr || *tail == nullptr) {
        av_packet_free(head);
        av_packet_free(tail);
        return false;
    }
    const int64_t shift = av_rescale_q(samples, AVRational{1, par->sample_rate}, srcTb);
    // Their lengths follow from their sizes (a P2P packet's duration counts samples, not time).
    (*head)->size = static_cast<int>(cut);
    (*head)->duration = 0;
    (*tail)->data += cut;
    (*tail)->size -= static_cast<int>(cut);
    (*tail)->duration = 0;
    for (int64_t* ts : {&(*tail)->pts, &(*tail)->dts}) {
        if (*ts != AV_NOPTS_VALUE) {
            *ts += shift;
        }
    }
    return true;
}
