#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "media/AudioOutput.h"
#include "media/FFMpegContext.h"
#include "media/FrameOutput.h"
#include "media/Mjpeg.h"
#include "media/PictureUnits.h"
#include "media/StepPictureHook.h"
#include "os/Os.h"

namespace {
constexpr int kStatsEvery = 500;
std::atomic<StepPictureHook> g_stepPictureHook{nullptr};

// Frame number of a timestamp of the video stream.
int64_t ToFrames(const FFMpegContext* ctx, int64_t ts) {
    const AVStream* st = ctx->pFormatCtx->streams[ctx->nVideoStreamIndex];
    return av_rescale_q(
        ts, st->time_base,
        AVRational{static_cast<int>(ctx->nFrameRateDen), static_cast<int>(ctx->nFrameRateNum)});
}

// The video slot at which a sound packet starts, -1 when unknown.
int64_t AudioSlot(const FFMpegContext* ctx, const AVPacket* pkt) {
    if (ctx->pFormatCtx == nullptr || pkt->pts == AV_NOPTS_VALUE) {
        return -1;
    }
    return av_rescale_q(
        pkt->pts, ctx->pFormatCtx->streams[pkt->stream_index]->time_base,
        AVRational{static_cast<int>(ctx->nFrameRateDen), static_cast<int>(ctx->nFrameRateNum)});
}

// The file time of a sound packet's first sample in microseconds, -1 when unknown.
int64_t AudioUs(const FFMpegContext* ctx, const AVPacket* pkt) {
    if (ctx->pFormatCtx == nullptr || pkt->pts == AV_NOPTS_VALUE) {
        return -1;
    }
    return av_rescale_q(pkt->pts, ctx->pFormatCtx->streams[pkt->stream_index]->time_base,
                        AVRational{1, 1000000});
}

// Slot of the next picture waiting in a file's decode queue (empty chunks, which hold the picture
// before them, are passed over), -1 when none waits: a player behind time passes over a picture
// whose successor is due already.
int64_t NextQueuedPictureSlot(FFMpegContext* ctx) {
    if (!ctx->bFileMode || ctx->pFormatCtx == nullptr) {
        return -1;
    }
    std::lock_guard lock(ctx->decodeList.lock);
    for (const AVPacket* p : ctx->decodeList.packets) {
        if (p->stream_index == ctx->nVideoStreamIndex && p->size > 0) {
            const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
            return ts == AV_NOPTS_VALUE ? -1 : ToFrames(ctx, ts);
        }
    }
    return -1;
}

// A file's first queued sound packet when it is due no later than a second after the picture at
// pictureUs (whose wait for its time would hold it up: a muxer that wrote the picture before the
// sound of the time before it, a low rate whose picture leads its second's sound), taken out of
// the queue; nullptr when there is none or the queue was flushed since the picture. Sound keeps
// its order: only the first sound packet is looked at.
AVPacket* TakeSoundDueBy(FFMpegContext* ctx, int64_t pictureUs, uint64_t serial) {
    if (!ctx->bFileMode || ctx->pFormatCtx == nullptr || ctx->nAudioStreamIndex < 0) {
        return nullptr;
    }
    AVPktList& list = ctx->decodeList;
    AVPacket* sound = nullptr;
    bool room = false;
    {
        std::lock_guard lock(list.lock);
        if (list.nSerial != serial) {
            return nullptr;
        }
        const auto it = std::find_if(list.packets.begin(), list.packets.end(), [&](const AVPacket* p) {
            return p->stream_index == ctx->nAudioStreamIndex;
        });
        if (it == list.packets.end()) {
            return nullptr;
        }
        const int64_t at = AudioUs(ctx, *it);
        if (at < 0 || at > pictureUs + 1000000) {
            return nullptr;
        }
        sound = *it;
        list.packets.erase(it);
        room = list.nRoomAt >= 0 && static_cast<int>(list.packets.size()) <= list.nRoomAt;
    }
    if (room) {
        list.cond.notify_all();
    }
    return sound;
}

void DecodeSound(FFMpegContext* ctx, CAudioOutput& audio, const AVPacket* pkt) {
    const int n = audio.Decode(pkt);
    ctx->nDeliverSlot = AudioSlot(ctx, pkt);
    ctx->nDeliverSoundUs = AudioUs(ctx, pkt);
    if (n > 0 && ctx->bDecodeEnable.load()) {
        CallDoAudioBuffer(ctx, audio.Samples(), n);
    }
}

struct DecoderState {
    int waitForKey = 1;
    int badFrame = 0;
    int skipOnce = 0;
    int skipThisPacket = 0;
    int pictureCount = 0;
    int statsCount = 0;
    int64_t decodeMs = 0;
    uint64_t serial = 0;  // queue serial of the packets being decoded
};

// Whether a picture of frame frameNo ends the pending step (which it then clears): not while its
// seek waits, nor when it comes from before the seek's flush.
bool EndsStep(FFMpegContext* ctx, int64_t frameNo, uint64_t serial) {
    std::lock_guard lock(ctx->decodeList.lock);
    if (ctx->bSeekPending.load() || serial != ctx->nStepSerial || frameNo < ctx->nStepTarget.load()) {
        return false;
    }
    ctx->bStepPending = 0;
    return true;
}

// Delivers the pictures the decoder has ready.
void ReceivePictures(FFMpegContext* ctx, bool key, int64_t t0, AVFrame* frame, CFrameOutput& out,
                     DecoderState& st) {
    while (ctx->bRun.load()) {
        const int r = avcodec_receive_frame(ctx->pVideoCodecCtx, frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            break;
        }
        if (r < 0) {
            std::fprintf(stderr, "Error while decoding frame %d\n", st.pictureCount);
            break;
        }
        st.decodeMs += OsGetTickCount() - t0;
        FFMpegNotePicture(ctx);  // withheld (damaged, before a step's target) or not
        ++st.pictureCount;
        ++st.statsCount;
        if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0) {
            st.badFrame = 1;
            OsDebugPrint(" =Bad Frame==%s= ", ctx->szLogUrl);
            if (key && ctx->nVideoCodecId == AV_CODEC_ID_H264) {
                st.skipOnce = 1;
            }
        }
        int64_t frameNo = ctx->nLastVideoPts.load();
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            frameNo = ToFrames(ctx, frame->best_effort_timestamp);
            ctx->nLastVideoPts = frameNo;
        }
        bool deliver = st.badFrame == 0 && st.skipThisPacket == 0 && ctx->bDecodeEnable.load();
        ctx->nDeliverLandSlot = -1;
        if (ctx->bStepPending.load()) {
            if (EndsStep(ctx, frameNo, st.serial)) {
                ctx->nDeliverLandSlot = std::max(frameNo, ctx->nLandSlot.load());
            } else {
                deliver = false;
                if (StepPictureHook hook = g_stepPictureHook.load()) {
                    hook(ctx, frameNo);
                }
            }
        }
        ctx->nDeliverSlot = frameNo;
        ctx->nNextPictureSlot = deliver ? NextQueuedPictureSlot(ctx) : -1;
        if (deliver && out.Convert(frame, "Reinit video Resolution from %d*%d to %d*%d")) {
            out.Deliver();
        }
        if (st.statsCount == 1 || st.statsCount > kStatsEvery) {
            OsDebugPrint("SwlTime:%d  nDecodeTime:%d  nDecodeCnt:%d  DrawTime:%d ",
                         static_cast<int>(out.m_nScaleMs), static_cast<int>(st.decodeMs), st.pictureCount,
                         static_cast<int>(out.m_nDrawMs));
            out.m_nScaleMs = out.m_nDrawMs = st.decodeMs = 0;
            st.statsCount = 1;
        }
        av_frame_unref(frame);
    }
}

// Sends one video packet and delivers the pictures it produces.
void DecodeVideo(FFMpegContext* ctx, AVPacket* pkt, AVFrame* frame, CFrameOutput& out, DecoderState& st) {
    const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    AVPacket* rebuilt = nullptr;
    if (ctx->nVideoCodecId == AV_CODEC_ID_MJPEG &&
        !MjpegIsWholeJpeg(pkt->data, static_cast<size_t>(pkt->size))) {
        const std::vector<uint8_t> jpeg = RtpJpegToJpeg(pkt->data, static_cast<size_t>(pkt->size));
        rebuilt = av_packet_alloc();
        if (jpeg.empty() || rebuilt == nullptr || av_new_packet(rebuilt, static_cast<int>(jpeg.size())) < 0) {
            av_packet_free(&rebuilt);
            return;
        }
        std::copy(jpeg.begin(), jpeg.end(), rebuilt->data);
        av_packet_copy_props(rebuilt, pkt);
        pkt = rebuilt;
    }
    const int64_t t0 = OsGetTickCount();
    if (avcodec_send_packet(ctx->pVideoCodecCtx, pkt) < 0) {
        std::fprintf(stderr, "Error while decoding frame %d\n", st.pictureCount);
        av_packet_free(&rebuilt);
        return;
    }
    av_packet_free(&rebuilt);
    ReceivePictures(ctx, key, t0, frame, out, st);
}

}  // namespace

void ThreadDecode(FFMpegContext* ctx) {
    CAudioOutput audio(ctx->pAudioCodecCtx);
    CFrameOutput out(ctx, SWS_BILINEAR);
    AVFrame* frame = av_frame_alloc();
    DecoderState st;
    if (frame == nullptr) {
        OsDebugPrint("YUV show null buff, set bRun 0 and break:%s", ctx->szLogUrl);
        ctx->bRun = 0;
    }

    uint64_t serial = 0;
    while (ctx->bRun.load()) {
        if (!FFMpegWaitWhilePaused(ctx, false)) {
            break;
        }
        if (!ctx->bDecodeEnable.load()) {
            st.waitForKey = 1;
        }
        uint64_t pktSerial = serial;
        AVPacket* pkt = PopAVPktListWait(ctx, &pktSerial);
        if (pkt == nullptr) {
            if (ctx->bFinished.load() && !ctx->bDrained.load() && GetAVPktListElmCount(ctx) == 0) {
                // End of input: the pictures the decoder still holds are shown too.
                if (!st.waitForKey && avcodec_send_packet(ctx->pVideoCodecCtx, nullptr) >= 0) {
                    ReceivePictures(ctx, false, OsGetTickCount(), frame, out, st);
                }
                ctx->bDrained = 1;
            }
            continue;
        }
        if (pktSerial != serial) {
            // The queue was flushed (seek, overflow): pictures still inside the decoder are stale.
            serial = pktSerial;
            st.serial = serial;
            avcodec_flush_buffers(ctx->pVideoCodecCtx);
            st.waitForKey = 1;
        }
        const bool isVideo = pkt->stream_index == ctx->nVideoStreamIndex;
        const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        // Packets decoded only to rebuild references are not paced.
        if (isVideo && (pkt->flags & AV_PKT_FLAG_DISCARD) == 0 && ctx->nSmoothMode.load() != 0 &&
            ctx->bDecodeEnable.load() && ctx->pfnPaceWait != nullptr) {
            ctx->pfnPaceWait(ctx);
        }
        // Picture data the decoder passes over (decoding off, waiting for a key frame after a
        // flush or a damaged picture) still shows the source alive.
        if (isVideo && (!ctx->bDecodeEnable.load() || (st.waitForKey && !key)) &&
            PacketHoldsPicture(ctx->nVideoCodecId, pkt->data, pkt->size)) {
            FFMpegNotePicture(ctx);
        }
        if (isVideo) {
            if (pkt->dts != AV_NOPTS_VALUE) {
                ctx->nLastVideoPts = ToFrames(ctx, pkt->dts);
            }
            if (key) {
                st.badFrame = 0;
                if (st.skipOnce) {
                    st.skipOnce = 0;  // this key frame's own picture is withheld too
                    st.skipThisPacket = 1;
                }
            }
        }
        if (!ctx->bDecodeEnable.load()) {
            st.waitForKey = 1;
            FreeAVPkt(pkt);
            continue;
        }
        if (pkt->size <= 0) {
            // An empty chunk holds the picture before it: nothing to decode, the references stay.
            FreeAVPkt(pkt);
            continue;
        }
        if (isVideo) {
            if (st.waitForKey && !key) {
                FreeAVPkt(pkt);
                continue;
            }
            st.waitForKey = 0;
            // The sound due by the time this picture waits for goes to the player first.
            const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (ctx->bFileMode && ctx->pFormatCtx != nullptr && ts != AV_NOPTS_VALUE &&
                !ctx->bStepPending.load()) {
                const int64_t pictureUs = av_rescale_q(
                    ts, ctx->pFormatCtx->streams[ctx->nVideoStreamIndex]->time_base, AVRational{1, 1000000});
                while (AVPacket* sound = TakeSoundDueBy(ctx, pictureUs, serial)) {
                    DecodeSound(ctx, audio, sound);
                    FreeAVPkt(sound);
                }
            }
            DecodeVideo(ctx, pkt, frame, out, st);
            st.skipThisPacket = 0;
        } else if (pkt->stream_index == ctx->nAudioStreamIndex && !ctx->bStepPending.load()) {
            DecodeSound(ctx, audio, pkt);
        }
        FreeAVPkt(pkt);
    }

    av_frame_free(&frame);
    OsDebugPrint("Play:%s ThreadDecode Finish", ctx->szLogUrl);
}

void SetStepPictureHook(StepPictureHook hook) {
    g_stepPictureHook = hook;
}
