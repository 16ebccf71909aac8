/*
 * Writes a recording's sound into the output stream behind a running sample cursor: each packet is
 * copied, stamped at the cursor in the output stream's time base, and passed to the AviSoundOut's
 * write callback, after which the cursor advances by the packet's sample count. AviPlaceSound and
 * AviFillSoundTo compare a target sample with the cursor and write codec-specific silence to close
 * the gap. AviSoundPacketSamples decides how far a packet moves the cursor. AviSplitSound cuts a
 * G.711 or PCM packet at a sample boundary into two clones that reference the same buffer.
 */
#include "media/AviSound.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "media/AacSilence.h"
#include "media/FFMpegContext.h"
#include "os/Os.h"

namespace {
int Rate(const AviSoundOut& out) {
    return out.st->codecpar->sample_rate;
}

int Channels(const AviSoundOut& out) {
    // Floored at 1, so the size divisions below never divide by zero for an unset layout.
    return std::max(1, out.st->codecpar->ch_layout.nb_channels);
}

int AacFrameSamples(const AVCodecParameters* par) {
    // A frame_size of 0 means unknown; 1024 samples is then assumed.
    return par->frame_size > 0 ? par->frame_size : 1024;
}

// Stamps a packet at the cursor and writes it; the cursor moves on by its samples.
void WriteAtCursor(FFMpegContext* ctx, const AviSoundOut& out, AVPacket* pkt, int64_t samples) {
    const AVRational perSample{1, Rate(out)};
    pkt->stream_index = out.st->index;
    pkt->pos = -1;
    pkt->flags |= AV_PKT_FLAG_KEY;
    // Example: cursor 8000 at 8000 Hz with a 1/1000 time base gives pts 1000.
    pkt->pts = pkt->dts = av_rescale_q(*out.samples, perSample, out.st->time_base);
    pkt->duration = av_rescale_q(samples, perSample, out.st->time_base);
    *out.samples += samples;
    out.write(ctx, out.oc, pkt);
}

}  // namespace

int64_t AviSoundPacketSamples(const FFMpegContext* ctx, const AVStream* st, const AVPacket* pkt) {
    const AVCodecParameters* par = st->codecpar;
    if (pkt->duration > 0 && ctx->pFormatCtx != nullptr && ctx->nAudioStreamIndex >= 0) {
        // The duration is in the source stream's time base: 20 in 1/1000 at 8000 Hz gives 160
        // samples.
        return av_rescale_q(pkt->duration, ctx->pFormatCtx->streams[ctx->nAudioStreamIndex]->time_base,
                            AVRational{1, par->sample_rate});
    }
    if (pkt->duration > 0) {
        // Without a source format context, the duration is taken as a sample count already.
        return pkt->duration;
    }
    if (par->codec_id == AV_CODEC_ID_PCM_MULAW || par->codec_id == AV_CODEC_ID_PCM_ALAW) {
        // One byte per sample per channel: 160 bytes mono gives 160 samples.
        return pkt->size / std::max(1, par->ch_layout.nb_channels);
    }
    if (par->codec_id == AV_CODEC_ID_PCM_S16LE) {
        // Two bytes per sample per channel: 320 bytes stereo gives 80 samples.
        return pkt->size / (2 * std::max(1, par->ch_layout.nb_channels));
    }
    return AacFrameSamples(par);
}

void AviWriteSound(FFMpegContext* ctx, const AviSoundOut& out, const AVPacket* pkt) {
    AVPacket* copy = av_packet_alloc();
    // On failure the packet is dropped and the cursor stays where it was.
    if (copy == nullptr || av_packet_ref(copy, pkt) < 0) {
        av_packet_free(&copy);
        return;
    }
    // The count comes from the original packet, not the copy.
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
            // The cursor does not move, so the next packet is written at the cursor and the gap
            // stays.
            return;
    }
    AVPacket* pkt = av_packet_alloc();
    if (pkt == nullptr) {
        return;
    }
    if (par->codec_id == AV_CODEC_ID_AAC) {
        if (!ctx->bAacSilenceMade) {
            // Made once a file; a stream whose kind has none is not asked again at every gap.
            AacSilentFrame silent = MakeAacSilentFrame(par);
            ctx->aacSilence = std::move(silent.bytes);
            ctx->nAacSilenceSamples = silent.samples;
            ctx->bAacSilenceMade = true;
        }
        const int frame = ctx->nAacSilenceSamples;
        const int size = static_cast<int>(ctx->aacSilence.size());
        // Rounds to the nearest whole frame: 1500 samples with 1024-sample frames gives 1 frame,
        // 1600 gives 2; a zero frame length or empty frame writes nothing.
        for (int64_t n = frame > 0 ? (samples + frame / 2) / frame : 0; n > 0 && size > 0; --n) {
            // A failed allocation stops the fill early; the cursor counts only what was written.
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
            // At 8000 Hz, 20000 samples go out as 8000, 8000 and 4000.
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
    // A target behind the cursor gets no fill; the packet goes at the cursor.
    if (target > *out.samples + tolerance) {
        AviWriteSilence(ctx, out, target - *out.samples);
    }
    AviWriteSound(ctx, out, pkt);
}

void AviFillSoundTo(FFMpegContext* ctx, const AviSoundOut& out, int64_t end) {
    // Only fills forward; an end already passed writes nothing.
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
    // Cut point in bytes: 80 samples of stereo S16 is 320 bytes.
    const int64_t cut = samples * bytes;
    // A cut at zero, or at or past the packet's end, would leave an empty half.
    if (samples <= 0 || cut >= pkt->size) {
        return false;
    }
    *head = av_packet_clone(pkt);
    *tail = av_packet_clone(pkt);
    if (*head == nullptr || *tail == nullptr) {
        // Both pointers are freed, since either clone may have succeeded.
        av_packet_free(head);
        av_packet_free(tail);
        return false;
    }
    // The head's length in source units: 80 samples at 8000 Hz in 1/1000 is 10.
    const int64_t shift = av_rescale_q(samples, AVRational{1, par->sample_rate}, srcTb);
    // Their lengths follow from their sizes (a P2P packet's duration counts samples, not time).
    (*head)->size = static_cast<int>(cut);
    (*head)->duration = 0;
    (*tail)->data += cut;
    (*tail)->size -= static_cast<int>(cut);
    (*tail)->duration = 0;
    // The tail starts where the head ends; missing stamps stay missing.
    for (int64_t* ts : {&(*tail)->pts, &(*tail)->dts}) {
        if (*ts != AV_NOPTS_VALUE) {
            *ts += shift;
        }
    }
    return true;
}
