/*
 * Runs the two threads of a P2P source. The reader polls the device for video and sound frames and
 * gives them a running millisecond count from the device's stamps. It joins picture parts through
 * CPictureUnits, records each joined picture with the sound due by its time, and pushes
 * displayable pictures and sound into the context's packet queue. The decoder pops that queue,
 * waits for a key frame after a flush, decodes pictures through CFrameOutput, and turns G.711 or
 * AAC into samples for CallDoAudioBuffer. When the reader ends it sets bFinished, after which the
 * decoder marks the context drained.
 */
#include <cstdio>
#include <cstring>
#include <vector>

#include "P2PSdk.h"
#include "media/AudioOutput.h"
#include "media/FFMpegContext.h"
#include "media/FFMpegP2P.h"
#include "media/FrameOutput.h"
#include "media/Mjpeg.h"
#include "media/PictureUnits.h"
#include "os/Os.h"
#include "p2p/OvP2PCamera.h"

namespace {

constexpr int kVideoBufSize = 2000000;
constexpr int kAudioBufSize = 1024;
// More queued packets than this mean the decoder is behind: the reader clears the queue and waits
// for a key frame.
constexpr int kMaxQueued = 30;
constexpr int kStatsEvery = 1000;
constexpr int kRateWindow = 20;

AVPacket* MakePacket(const uint8_t* data, int size, int stream) {
    AVPacket* pkt = av_packet_alloc();
    // Returns nullptr when the packet or its payload cannot be allocated.
    if (pkt && av_new_packet(pkt, size) < 0)
        av_packet_free(&pkt);
    if (!pkt)
        return nullptr;
    std::memcpy(pkt->data, data, static_cast<size_t>(size));
    pkt->stream_index = stream;
    return pkt;
}

// A device's 32-bit millisecond frame stamps as one running count, across their wrap.
class DeviceStamps {
public:
    int64_t Next(uint32_t stamp) {
        // The step is the 32-bit difference read as signed, so a wrap stays a small step: last
        // 0xFFFFFFF0 and stamp 0x10 add 32. A stamp behind the last one steps back, and the first
        // stamp is taken as it is.
        m_ms = m_started ? m_ms + static_cast<int32_t>(stamp - m_last) : stamp;
        m_started = true;
        m_last = stamp;
        return m_ms;
    }

private:
    bool m_started = false;
    uint32_t m_last = 0;
    int64_t m_ms = 0;
};

// At most this many sound blocks go with one picture in a pass; later ones wait for the next pass.
constexpr size_t kMaxAudioPerPass = 16;
// Sound stamped further ahead of the pictures than this runs on a clock of its own.
constexpr int64_t kMaxAudioLeadMs = 5000;

// The next received sound block as a packet stamped with the device's time, nullptr when none.
AVPacket* ReceiveAudio(FFMpegContext* ctx, std::vector<char>& abuf, DeviceStamps& stamps) {
    _FRAMEINFO fi{};
    unsigned int idx = 0;
    const int an = RecvP2PAudioData(ctx->pP2PCam, abuf.data(), &fi, &idx);
    // Blocks shorter than three bytes are dropped, the same limit the open's sound probe uses.
    AVPacket* audio =
        an >= 3 ? MakePacket(reinterpret_cast<uint8_t*>(abuf.data()), an, ctx->nAudioStreamIndex) : nullptr;
    if (audio) {
        audio->pts = audio->dts = stamps.Next(fi.timestamp);
        audio->flags |= AV_PKT_FLAG_KEY;
        audio->duration = P2PAudioBlockSamples(fi.codec_id, an);
    }
    return audio;
}

// Sound is taken in step with the pictures by the device's stamps: a reader that falls behind
// then has its sound and pictures behind alike, and a recording gets the sound of its pictures.
bool AudioDue(const AVPacket* audio, int64_t videoMs) {
    // Due when stamped at or before the picture, or more than kMaxAudioLeadMs ahead. Example: with
    // the picture at 10000, sound at 10040 stays pending, while sound at 16000 goes at once.
    return audio->pts <= videoMs || audio->pts > videoMs + kMaxAudioLeadMs;
}

// The next picture the joining has ready and who it is for, nullptr when none.
AVPacket* TakePicture(CPictureUnits& units, CPictureUnits::Use& use) {
    AVPacket* pkt = av_packet_alloc();
    // nullptr both when allocation fails and when nothing is ready; use counts only when a packet
    // comes back.
    if (pkt != nullptr && !units.Take(pkt, &use)) {
        av_packet_free(&pkt);
    }
    return pkt;
}

void RecordPicture(FFMpegContext* ctx, const AVPacket* video, PreSaveState* preSave) {
    if (video->flags & AV_PKT_FLAG_KEY)
        CallOnVideoKeyFrame(ctx, video);  // a due split starts its new file with this frame
    FFMpegPreSaveAndRecord(ctx, video, preSave, "P2p");
}

void FreePackets(std::vector<AVPacket*>& packets) {
    for (AVPacket* p : packets)
        FreeAVPkt(p);
    packets.clear();
}

}  // namespace

AVPacket* P2PMakeVideoPacket(FFMpegContext* ctx, int codecValue, const uint8_t* data, int size) {
    if (size <= 0)
        return nullptr;
    const int key = P2PFrameIsKey(codecValue, data, static_cast<size_t>(size));
    // The key flag is read first. A JPEG frame whose header lacks the tables or a size is dropped
    // here, before it reaches the decoder.
    if (codecValue == MEDIA_CODEC_VIDEO_MJPEG && !P2PJpegHasSegments(data, static_cast<size_t>(size))) {
        OsDebugPrint("p2p JPEG frame without its tables or size dropped (%d bytes)", size);
        return nullptr;
    }
    AVPacket* pkt = MakePacket(data, size, ctx->nVideoStreamIndex);
    if (!pkt)
        return nullptr;
    if (key)
        pkt->flags |= AV_PKT_FLAG_KEY;
    // The header is rewritten in place, and the decoder thread turns the packet back into a whole
    // JPEG with RtpJpegToJpeg.
    if (codecValue == MEDIA_CODEC_VIDEO_MJPEG)
        MjpegHeaderToRtpJpeg(ctx, pkt, nullptr);
    return pkt;
}

void thread_ReceiveVideo(FFMpegContext* ctx) {
    std::vector<char> vbuf(kVideoBufSize);
    std::vector<char> abuf(kAudioBufSize);
    PreSaveState preSave;
    int waitForKey = 0;
    // Counts pushed pictures. Once a key picture has entered the queue with decoding on, later
    // pictures are pushed whether key or not.
    int64_t queued = 0;
    int64_t rateStart = 0;
    int rateCount = 0;
    _FRAMEINFO fi{};
    unsigned int idx = 0;
    // The device's capture times give a recording its rate; the time frames arrive at does not
    // (a busy machine takes them in bursts).
    DeviceStamps stamps;
    DeviceStamps audioStamps;
    AVPacket* pendingAudio = nullptr;  // received, ahead of the pictures
    CPictureUnits units;

    while (ctx->bRun.load()) {
        if (!FFMpegWaitWhilePaused(ctx, true)) {
            break;
        }
        if (GetAVPktListElmCount(ctx) > kMaxQueued) {
            ClearAVPktList(ctx);
            waitForKey = 1;
            continue;
        }
        // A frame can end one picture and hold the whole next one: that one goes first.
        CPictureUnits::Use use = CPictureUnits::kShowAndRecord;
        // Pictures the joining still holds from an earlier frame are taken before the device is
        // read again.
        AVPacket* video = TakePicture(units, use);
        if (!video) {
            const int n = RecvP2PVideoData(ctx->pP2PCam, vbuf.data(), &fi, &idx);
            // A channel that is gone (closed under this stream, or never opened) can deliver
            // nothing again; ending the stream lets the owner reopen it instead of polling forever.
            if (n == AV_ER_SESSION_CLOSE_BY_REMOTE || n == AV_ER_REMOTE_TIMEOUT_DISCONNECT || n == -1 ||
                n == AV_ER_INVALID_SID) {
                ctx->bRun = 0;
                break;
            }
            if (n > 0)
                video = P2PMakeVideoPacket(ctx, fi.codec_id, reinterpret_cast<uint8_t*>(vbuf.data()), n);
            if (video) {
                // The frames of one picture share its stamp; they go on as one packet.
                video->pts = video->dts = stamps.Next(fi.timestamp);
                units.Put(ctx->nVideoCodecId, video);
                FreeAVPkt(video);
                // A frame may complete a picture or only add a part; a part alone leaves video
                // nullptr.
                video = TakePicture(units, use);
            }
        }

        // With a picture, the sound up to its time; without, one block as it comes.
        std::vector<AVPacket*> audio;
        // With a picture, up to kMaxAudioPerPass due blocks are taken. Without one, a single block
        // is taken whether due or not. A block not yet due stays in pendingAudio for a later
        // picture.
        while (audio.size() < (video ? kMaxAudioPerPass : 1u)) {
            if (!pendingAudio)
                pendingAudio = ReceiveAudio(ctx, abuf, audioStamps);
            if (!pendingAudio || (video && !AudioDue(pendingAudio, video->pts)))
                break;
            audio.push_back(pendingAudio);
            pendingAudio = nullptr;
        }
        // Recording comes before the display and key-frame checks, so pictures skipped for display
        // or dropped while waiting for a key frame are still recorded, and so is their sound.
        if (video && (use & CPictureUnits::kRecord))
            RecordPicture(ctx, video, &preSave);
        for (AVPacket* a : audio)
            FFMpegPreSaveAndRecord(ctx, a, &preSave, "P2p");
        if (video && !(use & CPictureUnits::kShow)) {
            FreeAVPkt(video);  // the display had it before its rest came
            video = nullptr;
        }
        if (!video && audio.empty())
            continue;

        // While waiting, sound without a picture is dropped, and a non-key picture is dropped with
        // its sound. The first key picture ends the wait.
        if (waitForKey) {
            if (!video) {
                OsDebugPrint("free p2p audio packet ***");
                FreePackets(audio);
                continue;
            }
            if (!(video->flags & AV_PKT_FLAG_KEY)) {
                OsDebugPrint("free p2p video packet not iframe ***");
                FreeAVPkt(video);
                FreePackets(audio);
                continue;
            }
            waitForKey = 0;
        }
        // Pictures before the first key picture with decoding on are not queued, so the decoder
        // begins at a key frame; their sound is queued anyway.
        if (video && (queued > 0 || ((video->flags & AV_PKT_FLAG_KEY) && ctx->bDecodeEnable.load()))) {
            if (PushAVPktList(ctx, video) == 0)
                ++queued;
        }
        for (AVPacket* a : audio)
            PushAVPktList(ctx, a);

        if (video && ctx->nSmoothMode.load() != 0) {
            const int64_t now = OsGetTickCount();
            if (rateCount == 0)
                rateStart = now;
            if (++rateCount > kRateWindow) {
                // In smooth mode this runs once every kRateWindow + 1 pictures, using the ticks
                // since the first of them. For example, 800 ticks give (800 + 20) / 40 = 20.
                ctx->nTicksPerFrame = static_cast<int>((now - rateStart + kRateWindow) / 40);
                rateCount = 0;
            }
        }
        FreeAVPkt(video);
        FreePackets(audio);
    }
    // After the loop the joining is ended. The pictures it still holds are recorded only, not
    // queued, and sound left in pendingAudio is discarded.
    units.End();
    CPictureUnits::Use use = CPictureUnits::kShowAndRecord;
    while (AVPacket* video = TakePicture(units, use)) {
        if (use & CPictureUnits::kRecord)
            RecordPicture(ctx, video, &preSave);
        FreeAVPkt(video);
    }
    FreeAVPkt(pendingAudio);
    ctx->bFinished = 1;
    // The wake lets a decoder waiting on the queue return and see bFinished.
    FFMpegWake(ctx);
}

void DecodeForP2P(FFMpegContext* ctx) {
    // Only AAC goes through a decoder context; G.711 is expanded here byte by byte.
    const bool aac = ctx->nAudioCodecId == AV_CODEC_ID_AAC;
    CAudioOutput aacOut(aac ? ctx->pAudioCodecCtx : nullptr);
    CFrameOutput out(ctx, SWS_BICUBIC);
    AVFrame* frame = av_frame_alloc();
    std::vector<int16_t> pcm;
    // badFrame withholds every picture until the next key packet. skipOnce, set by a damaged H.264
    // key picture, withholds the next key packet's pictures as well.
    int waitForKey = 1, badFrame = 0, skipOnce = 0;
    int pictures = 0, stats = 0;
    int64_t decodeMs = 0;
    if (!frame) {
        OsDebugPrint("P2P YUV show null buff, set bRun 0 and break:%s", ctx->szLogUrl);
        ctx->bRun = 0;
    }

    uint64_t serial = 0;
    while (ctx->bRun.load()) {
        if (!FFMpegWaitWhilePaused(ctx, false)) {
            break;
        }
        uint64_t pktSerial = serial;
        AVPacket* pkt = PopAVPktListWait(ctx, &pktSerial);
        if (!pkt) {
            if (ctx->bFinished.load())
                ctx->bDrained = 1;  // nothing more will come
            continue;
        }
        if (pktSerial != serial) {
            serial = pktSerial;  // queue flushed after an overflow: start again at a key frame
            waitForKey = 1;
        }
        const bool isVideo = pkt->stream_index == ctx->nVideoStreamIndex;
        const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        // Pacing comes before the key and decode checks, so packets dropped below are paced too.
        if (isVideo && ctx->nSmoothMode.load() != 0 && ctx->bDecodeEnable.load() && ctx->pfnPaceWait)
            ctx->pfnPaceWait(ctx);
        int skipThis = 0;
        if (isVideo && key) {
            badFrame = 0;
            if (skipOnce) {
                skipOnce = 0;
                skipThis = 1;
            }
        }
        // Decoding off or an empty packet forces a new key-frame wait, even when the packet is
        // sound.
        if (!ctx->bDecodeEnable.load() || pkt->size <= 0) {
            waitForKey = 1;
            FreeAVPkt(pkt);
            continue;
        }
        if (isVideo) {
            if (waitForKey && !key) {
                FreeAVPkt(pkt);
                continue;
            }
            waitForKey = 0;
            AVPacket* rebuilt = nullptr;
            AVPacket* src = pkt;
            // P2PMakeVideoPacket rewrote every MJPEG packet, so each one is rebuilt into a whole
            // JPEG. A failed rebuild leaves src nullptr and is reported like a send error.
            if (ctx->nVideoCodecId == AV_CODEC_ID_MJPEG) {
                const std::vector<uint8_t> jpeg = RtpJpegToJpeg(pkt->data, static_cast<size_t>(pkt->size));
                rebuilt = jpeg.empty() ? nullptr : av_packet_alloc();
                if (rebuilt && av_new_packet(rebuilt, static_cast<int>(jpeg.size())) == 0) {
                    std::copy(jpeg.begin(), jpeg.end(), rebuilt->data);
                    src = rebuilt;
                } else {
                    av_packet_free(&rebuilt);
                    src = nullptr;
                }
            }
            const int64_t t0 = OsGetTickCount();
            if (!src || avcodec_send_packet(ctx->pVideoCodecCtx, src) < 0) {
                std::fprintf(stderr, "Error while decoding frame %d\n", pictures);
            } else {
                // Takes every picture the packet produced, stopping early when the thread is told
                // to end.
                while (ctx->bRun.load() && avcodec_receive_frame(ctx->pVideoCodecCtx, frame) == 0) {
                    decodeMs += OsGetTickCount() - t0;
                    ++pictures;
                    ++stats;
                    if ((frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags) {
                        badFrame = 1;
                        OsDebugPrint(" =Bad Frame==%s= ", ctx->szLogUrl);
                        if (key && ctx->nVideoCodecId == AV_CODEC_ID_H264)
                            skipOnce = 1;
                    }
                    // A picture is shown only when there has been no damage since the last key
                    // packet, skipThis does not withhold it, decoding is on and conversion
                    // succeeds.
                    if (!badFrame && !skipThis && ctx->bDecodeEnable.load() &&
                        out.Convert(frame, "Reinit p2p video Resolution from %d*%d to %d*%d"))
                        out.Deliver();
                    // Timing totals are printed on the first picture and after every kStatsEvery
                    // more, then reset.
                    if (stats == 1 || stats > kStatsEvery) {
                        OsDebugPrint("P2P SwlTime:%d  nDecodeTime:%d  nDecodeCnt:%d  DrawTime:%d",
                                     static_cast<int>(out.m_nScaleMs), static_cast<int>(decodeMs), pictures,
                                     static_cast<int>(out.m_nDrawMs));
                        out.m_nScaleMs = out.m_nDrawMs = decodeMs = 0;
                        stats = 1;
                    }
                    av_frame_unref(frame);
                }
            }
            av_packet_free(&rebuilt);
        } else if (pkt->stream_index == ctx->nAudioStreamIndex) {
            int count = 0;
            unsigned short* samples = nullptr;
            if (ctx->nAudioCodecId == AV_CODEC_ID_PCM_MULAW || ctx->nAudioCodecId == AV_CODEC_ID_PCM_ALAW) {
                const bool ulaw = ctx->nAudioCodecId == AV_CODEC_ID_PCM_MULAW;
                // One byte is one sample, so a 320-byte block gives 320 samples. pcm is reused
                // from packet to packet.
                pcm.resize(static_cast<size_t>(pkt->size));
                for (int i = 0; i < pkt->size; ++i)
                    pcm[i] = ulaw ? P2PUlawToLinear(pkt->data[i]) : P2PAlawToLinear(pkt->data[i]);
                count = pkt->size;
                samples = reinterpret_cast<unsigned short*>(pcm.data());
            } else if (aac) {
                count = aacOut.Decode(pkt);
                samples = aacOut.Samples();
            }
            // Other sound codecs leave count 0, so nothing is played.
            if (count > 0 && ctx->bDecodeEnable.load())
                CallDoAudioBuffer(ctx, samples, count);
        }
        FreeAVPkt(pkt);
    }
    av_frame_free(&frame);
    if (aac)
        OsDebugPrint("%pGet p2p A/V info enddddddddddddddddddddddddddddddddd",
                     static_cast<void*>(ctx->pP2PCam));
    OsDebugPrint("%p DecodeForP2P end~~~", static_cast<void*>(ctx->pP2PCam));
}
