/*
 * Opens a P2P camera source for playback. It connects, learns the video and sound codecs from the
 * device's first frames (or from values stored for the camera), opens the decoders, and decodes
 * frames until one picture gives the size. Only then are the session, the pacing hook and the
 * reader and decoder thread functions set and the threads started. Any failure along the way frees
 * the context through Discard and returns nullptr. The probing reads feed the video decoder, so it
 * is flushed before the threads take over.
 */
#include <memory>
#include <vector>

#include "P2PSdk.h"
#include "media/FFMpegContext.h"
#include "media/FFMpegP2P.h"
#include "media/Mjpeg.h"
#include "media/PictureUnits.h"
#include "os/Os.h"
#include "p2p/OvP2PCamera.h"
#include "p2p/P2PDeviceTable.h"

namespace {

constexpr int kVideoBufSize = 2000000;
constexpr int kAudioBufSize = 1024;
// With the 50 ms sleep after each failed read, 80 tries wait about 4 s for video and 20 tries
// about 1 s for sound.
constexpr int kVideoTries = 80;
constexpr int kAudioTries = 20;

AVCodecContext* OpenVideoDecoder(AVCodecID id) {
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    // A decoder that fails to open is freed and nullptr returned, just as when no decoder exists
    // for id.
    if (dec && avcodec_open2(dec, codec, nullptr) < 0)
        avcodec_free_context(&dec);
    return dec;
}

AVCodecContext* OpenAudioDecoder(AVCodecID id) {
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!dec)
        return nullptr;
    // Rate and layout are fixed at 8000 Hz mono before avcodec_open2, which reads them.
    dec->sample_rate = 8000;
    av_channel_layout_default(&dec->ch_layout, 1);
    if (avcodec_open2(dec, codec, nullptr) < 0)
        avcodec_free_context(&dec);
    return dec;
}

void ReleaseP2P(FFMpegContext* ctx) {
    DestroyP2PConnection(ctx->pP2PCam);
}

// Frees a context that never started its threads; the P2P connection stays for the next open.
void Discard(FFMpegContext* ctx) {
    // Either codec context may still be nullptr here, which avcodec_free_context accepts.
    avcodec_free_context(&ctx->pVideoCodecCtx);
    avcodec_free_context(&ctx->pAudioCodecCtx);
    DestroyP2PConnection(ctx->pP2PCam);
    delete ctx;
}

}  // namespace

AVCodecID CheckVideoType(FFMpegContext* ctx) {
    // A codec value stored for the camera by an earlier open (zero or more) skips the wait for a
    // frame.
    const int cached = GetP2PVideoCodec(ctx->pP2PCam);
    if (cached >= 0)
        return P2PVideoCodecFromValue(cached);
    OsDebugPrint("CheckVideoType not found");
    std::vector<char> buf(kVideoBufSize);
    _FRAMEINFO fi{};
    unsigned int idx = 0;
    for (int i = 0; i < kVideoTries; ++i) {
        // The first frame that arrives decides, and its raw value is stored so a later open needs
        // no frame.
        if (RecvP2PVideoData(ctx->pP2PCam, buf.data(), &fi, &idx) > 0) {
            const AVCodecID id = P2PVideoCodecFromValue(fi.codec_id);
            SetP2PVideoCodec(ctx->pP2PCam, fi.codec_id);
            return id;
        }
        OsSleepMs(50);
    }
    return AV_CODEC_ID_NONE;
}

AVCodecID CheckAudioType(FFMpegContext* ctx) {
    const int cached = GetP2PAudioCodec(ctx->pP2PCam);
    if (cached >= 0)
        return P2PAudioCodecFromValue(cached);
    char buf[kAudioBufSize];
    _FRAMEINFO fi{};
    unsigned int idx = 0;
    for (int i = 0; i < kAudioTries; ++i) {
        const int n = RecvP2PAudioData(ctx->pP2PCam, buf, &fi, &idx);
        // A negative result ends the wait at once; blocks of two bytes or fewer are passed over.
        if (n < 0)
            break;
        if (n > 2) {
            const AVCodecID id = P2PAudioCodecFromValue(fi.codec_id);
            // An unknown sound codec is stored as 0, so later opens skip the wait too.
            SetP2PAudioCodec(ctx->pP2PCam, id == AV_CODEC_ID_NONE ? 0 : fi.codec_id);
            return id;
        }
        OsSleepMs(50);
    }
    // No usable block came: 0 is stored, and later opens map it through P2PAudioCodecFromValue
    // without waiting.
    SetP2PAudioCodec(ctx->pP2PCam, 0);
    return AV_CODEC_ID_NONE;
}

int DecodeP2PVideoSize(FFMpegContext* ctx, AVPacket* pkt) {
    AVPacket* rebuilt = nullptr;
    if (ctx->nVideoCodecId == AV_CODEC_ID_MJPEG &&
        !MjpegIsWholeJpeg(pkt->data, static_cast<size_t>(pkt->size))) {
        const std::vector<uint8_t> jpeg = RtpJpegToJpeg(pkt->data, static_cast<size_t>(pkt->size));
        rebuilt = av_packet_alloc();
        if (jpeg.empty() || !rebuilt || av_new_packet(rebuilt, static_cast<int>(jpeg.size())) < 0) {
            av_packet_free(&rebuilt);
            return -1;
        }
        std::copy(jpeg.begin(), jpeg.end(), rebuilt->data);
        pkt = rebuilt;
    }
    int result = -1;
    AVFrame* frame = av_frame_alloc();
    // One packet goes in and one picture comes out. A decoder that holds the picture back answers
    // EAGAIN, and the result stays -1.
    if (frame && avcodec_send_packet(ctx->pVideoCodecCtx, pkt) >= 0 &&
        avcodec_receive_frame(ctx->pVideoCodecCtx, frame) >= 0 && frame->width > 0 && frame->height > 0) {
        ctx->nWidth = frame->width;
        ctx->nHeight = frame->height;
        result = 0;
    }
    av_frame_free(&frame);
    av_packet_free(&rebuilt);
    return result;
}

FFMpegContext* FFMpegContextCreateP2P(CVideoSession* session, COvP2PCamera* cam, int yuvOutput,
                                      FFMpegPaceHook paceHook, int smoothMode) {
    if (!cam || CreateP2PConnection(cam) != 0)
        return nullptr;
    auto* ctx = new FFMpegContext;
    ctx->pP2PCam = cam;
    ctx->nDuration = 0;
    ctx->nFrameRateNum = 9000;
    ctx->nFrameRateDen = 1;
    // Fixed stream indices: the reader thread tags video packets and sound packets through these
    // two fields.
    ctx->nVideoStreamIndex = 0;
    ctx->nAudioStreamIndex = 1;
    ctx->nAudioCodecId = AV_CODEC_ID_AAC;
    std::snprintf(ctx->szUrl, sizeof(ctx->szUrl), "p2p:%s", cam->m_szMacId);
    std::snprintf(ctx->szLogUrl, sizeof(ctx->szLogUrl), "p2p:%s", cam->m_szMacId);

    ctx->nVideoCodecId = CheckVideoType(ctx);
    if (ctx->nVideoCodecId == AV_CODEC_ID_NONE) {
        Discard(ctx);
        return nullptr;
    }
    ctx->pVideoCodecCtx = OpenVideoDecoder(ctx->nVideoCodecId);
    if (!ctx->pVideoCodecCtx) {
        Discard(ctx);
        return nullptr;
    }
    ctx->nAudioCodecId = CheckAudioType(ctx);
    if (ctx->nAudioCodecId != AV_CODEC_ID_NONE)
        ctx->pAudioCodecCtx = OpenAudioDecoder(ctx->nAudioCodecId);
    // Sound that cannot be decoded is switched off rather than failing the open.
    if (!ctx->pAudioCodecCtx)
        ctx->nAudioCodecId = AV_CODEC_ID_NONE;

    std::vector<char> buf(kVideoBufSize);
    _FRAMEINFO fi{};
    unsigned int idx = 0;
    bool sized = false;
    // A device may send a picture in several frames: only a whole one is sure to decode.
    CPictureUnits units;
    AVPacket* whole = av_packet_alloc();
    // Tries count pictures (stamps), not the frames they come in.
    uint32_t lastStamp = 0;
    for (int i = 0; i < kVideoTries && !sized && whole;) {
        const int n = RecvP2PVideoData(cam, buf.data(), &fi, &idx);
        // A try is spent on a failed read, on the first read, and on each new stamp. Frames that
        // share the previous stamp are parts of one picture. Example: stamps 100, 100, 100, 140
        // use two tries.
        if (n <= 0 || i == 0 || fi.timestamp != lastStamp)
            ++i;
        lastStamp = fi.timestamp;
        if (n <= 0)
            continue;
        AVPacket* pkt = P2PMakeVideoPacket(ctx, fi.codec_id, reinterpret_cast<uint8_t*>(buf.data()), n);
        if (!pkt)
            continue;
        pkt->pts = pkt->dts = fi.timestamp;
        units.Put(ctx->nVideoCodecId, pkt);
        FreeAVPkt(pkt);
        CPictureUnits::Use use = CPictureUnits::kShowAndRecord;
        // Only pictures marked for display are decoded, and each taken packet is unreferenced so
        // whole can be reused.
        while (!sized && units.Take(whole, &use)) {
            if (use & CPictureUnits::kShow)
                sized = DecodeP2PVideoSize(ctx, whole) == 0;
            av_packet_unref(whole);
        }
    }
    av_packet_free(&whole);
    if (!sized) {
        OsDebugPrint("FFMpegContextCreateP2P: no picture from %s", cam->m_szMacId);
        Discard(ctx);
        return nullptr;
    }
    // Drops what the probing left in the decoder, so the decoder thread starts clean at its first
    // key frame.
    avcodec_flush_buffers(ctx->pVideoCodecCtx);

    ctx->pSession = session;
    ctx->bYuvOutput = yuvOutput;
    ctx->bDecodeEnable = 1;
    ctx->pfnPaceWait = paceHook;
    ctx->nSmoothMode = smoothMode;
    ctx->pfnReleaseP2P = ReleaseP2P;
    ctx->pfnReaderThread = thread_ReceiveVideo;
    ctx->pfnDecoderThread = DecodeForP2P;
    if (FFMpegContextStartThreads(ctx) != 0) {
        Discard(ctx);
        return nullptr;
    }
    return ctx;
}
