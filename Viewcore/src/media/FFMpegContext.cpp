#include "media/FFMpegContext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "media/AviMendWorker.h"
#include "media/MediaUrl.h"
#include "os/Os.h"
#include "session/VideoSession.h"

namespace {
// A source that does not answer within this time fails to open; a setting, this is its default.
constexpr int kDefaultOpenTimeoutMs = 5000;
constexpr int kMinOpenTimeoutMs = 500;
std::atomic<int> g_nOpenTimeoutMs{kDefaultOpenTimeoutMs};
std::atomic<uint64_t> g_nOpenEpoch{0};

bool OpenAborted(const FFMpegContext* ctx) {
    return ctx->nIoDeadline.load() != 0 && ctx->nOpenEpoch != g_nOpenEpoch.load();
}
// Socket time-out of RTSP reads, at least: a source silent for this long ends the stream.
constexpr int64_t kSocketTimeoutMs = 5000;
constexpr int kProbePackets = 200;
// A reader that did not check for this long did not run (FFMpegReaderRuns).
constexpr int64_t kReaderAwayMs = 500;

int InterruptCallback(void* opaque) {
    auto* ctx = static_cast<FFMpegContext*>(opaque);
    if (ctx->bAbort.load() || OpenAborted(ctx)) {
        return 1;
    }
    const int64_t deadline = ctx->nIoDeadline.load();
    if (deadline != 0 && OsGetTickCount() > deadline) {
        return 1;
    }
    if (ctx->bStallCut.load()) {
        return 1;
    }
    FFMpegReaderRuns(ctx);
    // Bytes that bring no picture (sound, junk, a stream out of step) never time the socket out:
    // a source without a new picture for the deadline has stalled, whatever is still queued.
    // Picture data that does not decode is judged by the decoder once it has taken the queue.
    if (FFMpegSourceStalled(ctx) || (FFMpegPicturesOverdue(ctx) && GetAVPktListElmCount(ctx) == 0)) {
        ctx->bStallCut = 1;
        return 1;
    }
    return 0;
}

AVCodecContext* OpenDecoder(const AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (codec == nullptr) {
        return nullptr;
    }
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    if (dec == nullptr) {
        return nullptr;
    }
    if (avcodec_parameters_to_context(dec, st->codecpar) < 0 || avcodec_open2(dec, codec, nullptr) < 0) {
        avcodec_free_context(&dec);
        return nullptr;
    }
    return dec;
}

enum class Probe { kPicture, kNoPicture, kReadFailed };

struct ProbeResult {
    Probe probe = Probe::kNoPicture;
    int packets = 0;  // read, of any stream
};

// Reads packets until the first video picture decodes and takes its size, or until kProbePackets
// video packets gave none. Other packets (sound) do not count: a source that sends only sound
// runs into the open's deadline. The packets read are kept for the reader, so the first key
// frame is not lost.
ProbeResult ProbeVideoSize(FFMpegContext* ctx) {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (pkt == nullptr || frame == nullptr) {
        av_packet_free(&pkt);
        av_frame_free(&frame);
        return {};
    }
    ProbeResult result;
    for (int videoPackets = 0; videoPackets < kProbePackets;) {
        // Reads that never block (packets keep coming) are held to the deadline here.
        const int64_t deadline = ctx->nIoDeadline.load();
        if ((deadline != 0 && OsGetTickCount() > deadline) || OpenAborted(ctx) ||
            av_read_frame(ctx->pFormatCtx, pkt) < 0) {
            result.probe = Probe::kReadFailed;  // the deadline, or the source went away
            break;
        }
        ++result.packets;
        pkt->opaque = reinterpret_cast<void*>(static_cast<intptr_t>(OsGetTickCount()));  // read then
        bool done = false;
        if (pkt->stream_index == ctx->nVideoStreamIndex) {
            ++videoPackets;
        }
        if (pkt->stream_index == ctx->nVideoStreamIndex &&
            avcodec_send_packet(ctx->pVideoCodecCtx, pkt) >= 0 &&
            avcodec_receive_frame(ctx->pVideoCodecCtx, frame) >= 0 && frame->width > 0) {
            ctx->nWidth = frame->width;
            ctx->nHeight = frame->height;
            done = true;
            result.probe = Probe::kPicture;
        }
        ctx->probedPackets.push_back(pkt);
        pkt = av_packet_alloc();
        if (done || pkt == nullptr) {
            break;
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    // The decoder starts afresh in the decoder thread.
    avcodec_flush_buffers(ctx->pVideoCodecCtx);
    return result;
}

void FreeContext(FFMpegContext* ctx) {
    for (AVPacket* p : ctx->probedPackets) {
        FreeAVPkt(p);
    }
    ctx->probedPackets.clear();
    ClearAVPktList(ctx);
    ClearPreSaveAVPktList(ctx);
    avcodec_free_context(&ctx->pVideoCodecCtx);
    avcodec_free_context(&ctx->pAudioCodecCtx);
    if (ctx->pFormatCtx != nullptr) {
        avformat_close_input(&ctx->pFormatCtx);
    }
    delete ctx;
}

void SetSourceText(FFMpegContext* ctx, const char* url) {
    OsStrncpy(ctx->szUrl, url, sizeof ctx->szUrl);
    OsStrncpy(ctx->szLogUrl, StripUrlCredentials(url).c_str(), sizeof ctx->szLogUrl);
}
}  // namespace

// Frames of a stream by its index: one past the last indexed frame; 0 without an index.
static int64_t IndexedFrames(AVStream* st) {
    const int n = avformat_index_get_entries_count(st);
    const AVIndexEntry* last = n > 0 ? avformat_index_get_entry(st, n - 1) : nullptr;
    return last != nullptr && last->timestamp >= 0 ? last->timestamp + 1 : 0;
}

FFMpegContext* FFMpegContextCreate(CVideoSession* session, const char* url, int yuvOutput,
                                   FFMpegPaceHook paceHook, int smoothMode, int* openError, int openTimeoutMs,
                                   OpenFailure* failure) {
    if (openError != nullptr) {
        *openError = 0;
    }
    OpenFailure ignored = OpenFailure::kNone;
    OpenFailure& why = failure != nullptr ? *failure : ignored;
    why = OpenFailure::kNone;
    if (url == nullptr || *url == '\0') {
        return nullptr;
    }
    auto ctx = std::make_unique<FFMpegContext>();
    SetSourceText(ctx.get(), url);
    const int deadlineMs = openTimeoutMs > 0 ? openTimeoutMs : g_nOpenTimeoutMs.load();
    const bool live = IsLiveUrl(url);
    const bool rtsp = std::strstr(url, "rtsp://") != nullptr || std::strstr(url, "rtsps://") != nullptr;

    AVDictionary* opts = nullptr;
    const AVInputFormat* forced = nullptr;
    std::string target;
    if (live) {
        bool tcp = false;
        target = SplitTcpSuffix(url, &tcp);
        av_dict_set(&opts, "protocol_whitelist", kLiveProtocolWhitelist, 0);
        if (rtsp) {
            // A camera slow to answer (a slow link, a loaded machine) is held to the open's deadline,
            // which grows after failed opens: a socket time-out shorter than it would cut the RTSP
            // exchange mid-reply, which FFmpeg reports as invalid data, not as time, so the
            // deadline would never grow. A stalled stream is ended by the interrupt callback.
            const int64_t socketMs = std::max<int64_t>(kSocketTimeoutMs, deadlineMs + 1000);
            av_dict_set_int(&opts, "timeout", socketMs * 1000, 0);
            if (tcp) {
                av_dict_set(&opts, "rtsp_transport", "tcp", 0);
            }
        }
    } else if (std::strstr(url, "://") == nullptr) {
        // Recorded files: local AVI only.
        target = std::string("file:") + url;
        av_dict_set(&opts, "protocol_whitelist", kFileProtocolWhitelist, 0);
        forced = av_find_input_format("avi");
    } else {
        OsDebugPrint("FFMpegContextCreate  refused source %s", ctx->szLogUrl);
        return nullptr;
    }

    ctx->pFormatCtx = avformat_alloc_context();
    if (ctx->pFormatCtx == nullptr) {
        av_dict_free(&opts);
        return nullptr;
    }
    ctx->pFormatCtx->interrupt_callback = {InterruptCallback, ctx.get()};
    const int64_t deadline = OsGetTickCount() + deadlineMs;
    ctx->nIoDeadline = deadline;
    ctx->nOpenEpoch = g_nOpenEpoch.load();
    const int openResult = avformat_open_input(&ctx->pFormatCtx, target.c_str(), forced, &opts);
    av_dict_free(&opts);
    if (openResult < 0) {
        OsDebugPrint("FFMpegContextCreate  fail avformat_open_input error %d", openResult);
        if (openError != nullptr) {
            *openError =
                OsGetTickCount() > deadline && !OpenAborted(ctx.get()) ? AVERROR(ETIMEDOUT) : openResult;
        }
        why =
            openResult == AVERROR_HTTP_UNAUTHORIZED ? OpenFailure::kAuthRefused : OpenFailure::kNoConnection;
        FreeContext(ctx.release());
        return nullptr;
    }

    const int videoIndex = av_find_best_stream(ctx->pFormatCtx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0) {
        why = OpenFailure::kNoPicture;  // a source of sound only
        FreeContext(ctx.release());
        return nullptr;
    }
    AVStream* vst = ctx->pFormatCtx->streams[videoIndex];
    // RTSP H.264 and MJPEG open faster without the stream analysis; an AVI header already holds
    // what the analysis would find (it would decode seconds of video to learn it again).
    const bool headerKnown = !live && vst->codecpar->width > 0 && vst->duration > 0;
    if ((!rtsp && !headerKnown) || vst->codecpar->codec_id == AV_CODEC_ID_MPEG4) {
        avformat_find_stream_info(ctx->pFormatCtx, nullptr);
    }
    const int64_t indexed = live ? 0 : IndexedFrames(vst);
    ctx->nVideoFrameTotal = live ? 0 : vst->nb_frames;
    if (indexed > 0 && vst->nb_frames > indexed) {
        // A header that claims more frames than the index holds is damaged (0xFFFFFFFF makes a
        // 4 s file years long): what the file holds counts.
        ctx->nVideoFrameTotal = indexed;
        ctx->nDuration = av_rescale_q(indexed, vst->time_base, AVRational{1, 1});
    } else if (ctx->pFormatCtx->duration > 0) {
        ctx->nDuration = ctx->pFormatCtx->duration / AV_TIME_BASE;
    } else if (vst->duration > 0) {
        ctx->nDuration = av_rescale_q(vst->duration, vst->time_base, AVRational{1, 1});
    }
    ctx->nFrameRateNum = vst->time_base.den;
    ctx->nFrameRateDen = vst->time_base.num < 1 ? 1 : vst->time_base.num;
    if (ctx->nFrameRateNum <= 0 || ctx->nFrameRateNum > 30000) {
        ctx->nFrameRateNum = 24;
        ctx->nFrameRateDen = 1;
    }

    ctx->nVideoStreamIndex = videoIndex;
    ctx->nVideoCodecId = vst->codecpar->codec_id;
    ctx->pVideoCodecCtx = OpenDecoder(vst);
    if (ctx->pVideoCodecCtx == nullptr) {
        why = OpenFailure::kNoPicture;  // pictures we cannot decode
        FreeContext(ctx.release());
        return nullptr;
    }
    ctx->nWidth = ctx->pVideoCodecCtx->width;
    ctx->nHeight = ctx->pVideoCodecCtx->height;
    const ProbeResult probed = rtsp ? ProbeVideoSize(ctx.get()) : ProbeResult{};
    if (probed.probe == Probe::kReadFailed) {
        // Cut by the deadline (a trickling source, junk, sound only) or by the source before the
        // first picture: an open that shows nothing and records nothing is a failed one, retried.
        OsDebugPrint("FFMpegContextCreate  no picture before the open ended: %s", ctx->szLogUrl);
        if (openError != nullptr) {
            *openError =
                OsGetTickCount() > deadline && !OpenAborted(ctx.get()) ? AVERROR(ETIMEDOUT) : AVERROR(EIO);
        }
        why = probed.packets > 0 ? OpenFailure::kNoPicture : OpenFailure::kNothingCame;
        FreeContext(ctx.release());
        return nullptr;
    }
    if (static_cast<int64_t>(ctx->nWidth) * ctx->nHeight == 0) {
        ctx->nWidth = 1280;
        ctx->nHeight = 720;
    }

    const int audioIndex = av_find_best_stream(ctx->pFormatCtx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audioIndex >= 0) {
        AVStream* ast = ctx->pFormatCtx->streams[audioIndex];
        ctx->pAudioCodecCtx = OpenDecoder(ast);
        if (ctx->pAudioCodecCtx != nullptr) {
            ctx->nAudioStreamIndex = audioIndex;
            ctx->nAudioCodecId = ast->codecpar->codec_id;
        }
    }
    ctx->nIoDeadline = 0;

    if (!live) {
        // Recorded files decode from the start and are read just ahead of the decoder; set before
        // the threads run so the first key frame is not passed over.
        ctx->bFileMode = 1;
        ctx->bDecodeEnable = 1;
    }
    if (live) {
        ctx->nPictureTick = OsGetTickCount();
        ctx->nSourcePictureTick = ctx->nPictureTick.load();
    }
    ctx->pSession = session;
    ctx->bYuvOutput = yuvOutput;
    ctx->pfnPaceWait = paceHook;
    ctx->nSmoothMode = smoothMode;
    if (FFMpegContextStartThreads(ctx.get()) != 0) {
        FreeContext(ctx.release());
        return nullptr;
    }
    return ctx.release();
}

void FFMpegAbortOpens() {
    ++g_nOpenEpoch;
}

void FFMpegSetOpenTimeoutMs(int ms) {
    g_nOpenTimeoutMs = ms < kMinOpenTimeoutMs ? kMinOpenTimeoutMs : ms;
}

int FFMpegGetOpenTimeoutMs() {
    return g_nOpenTimeoutMs.load();
}

void FFMpegNotePicture(FFMpegContext* ctx) {
    if (ctx->nPictureTick.load() != 0) {
        ctx->nPictureTick = OsGetTickCount();
    }
}

bool FFMpegPicturesOverdue(const FFMpegContext* ctx) {
    const int64_t seen = ctx->nPictureTick.load();
    return seen != 0 && OsGetTickCount() - seen > g_nOpenTimeoutMs.load();
}

void FFMpegNoteSourcePicture(FFMpegContext* ctx) {
    if (ctx->nSourcePictureTick.load() != 0) {
        ctx->nSourcePictureTick = OsGetTickCount();
    }
}

void FFMpegReaderRuns(FFMpegContext* ctx) {
    const int64_t now = OsGetTickCount();
    const int64_t last = ctx->nReaderRanTick.exchange(now);
    // A waiting read checks every 100 ms or so; a longer pause is the reader not running.
    const int64_t away = last != 0 ? now - last : 0;
    if (away < kReaderAwayMs) {
        return;
    }
    for (std::atomic<int64_t>* tick : {&ctx->nSourcePictureTick, &ctx->nPictureTick}) {
        int64_t seen = tick->load();
        while (seen != 0 && !tick->compare_exchange_weak(seen, std::min(now, seen + away))) {
        }
    }
}

bool FFMpegSourceStalled(const FFMpegContext* ctx) {
    const int64_t seen = ctx->nSourcePictureTick.load();
    return seen != 0 && OsGetTickCount() - seen > g_nOpenTimeoutMs.load();
}

int FFMpegContextStartThreads(FFMpegContext* ctx) {
    ctx->bRun = 1;
    auto reader = ctx->pfnReaderThread != nullptr ? ctx->pfnReaderThread : ThreadFFmpegRun;
    auto decoder = ctx->pfnDecoderThread != nullptr ? ctx->pfnDecoderThread : ThreadDecode;
    try {
        ctx->readThread = std::thread(reader, ctx);
        ctx->decodeThread = std::thread(decoder, ctx);
    } catch (const std::system_error&) {
        ctx->bRun = 0;
        ctx->bAbort = 1;
        // A reader already waiting for room in the queue (files) or for a packet sees the stop
        // only when woken.
        FFMpegWake(ctx);
        if (ctx->readThread.joinable()) {
            ctx->readThread.join();
        }
        return -1;
    }
    return 0;
}

int FFMpegContextDestroy(FFMpegContext* ctx) {
    if (ctx == nullptr) {
        return 0;
    }
    ctx->bRun = 0;
    ctx->bAbort = 1;
    FFMpegWake(ctx);
    OsDebugPrint("FFMpegContextDestroy begin0000000000");
    // A file cut by a failed write is mended on the mend worker: the thread that ends the stream
    // (a camera's close, a reconnect) does not read every chunk of it.
    if (AviMendJob mend; FFMpegStopSaveAvi(ctx, nullptr, nullptr, &mend) == 0 && !mend.path.empty()) {
        QueueAviMend(std::move(mend));
    }
    if (ctx->readThread.joinable()) {
        ctx->readThread.join();
    }
    FFMpegFinishClosingAvi(ctx);  // the reader may have started one while the stop above ran
    OsDebugPrint("FFMpegContextDestroy 11111111111");
    if (ctx->decodeThread.joinable()) {
        ctx->decodeThread.join();
    }
    OsDebugPrint("FFMpegContextDestroy 2222222222222");
    ClearAVPktList(ctx);
    ClearPreSaveAVPktList(ctx);
    OsDebugPrint("FFMpegContextDestroy 33333333333333");
    avcodec_free_context(&ctx->pVideoCodecCtx);
    avcodec_free_context(&ctx->pAudioCodecCtx);
    if (ctx->pP2PCam != nullptr && ctx->pfnReleaseP2P != nullptr) {
        OsDebugPrint("FFMpegContextDestroy--- stop p2p client");
        ctx->pfnReleaseP2P(ctx);
    }
    OsDebugPrint("FFMpegContextDestroy 4444444444444444");
    FreeContext(ctx);
    OsDebugPrint("FFMpegContextDestroy end5555555555555");
    return 0;
}

// Fallback until the P2P client is linked into the engine; its own definition replaces this one.
__attribute__((weak)) FFMpegContext* FFMpegContextCreateP2P(CVideoSession*, COvP2PCamera*, int,
                                                            FFMpegPaceHook, int) {
    OsDebugPrint("FFMpegContextCreateP2P: no P2P client in this build");
    return nullptr;
}

int CallDoVideoBuffer(FFMpegContext* ctx, unsigned char* data, int width, int height) {
    CVideoSession* s = ctx->pSession.load();
    return s != nullptr ? s->DoVideoBuffer(data, width, height) : -1;
}

int CallDoVideoFrame(FFMpegContext* ctx, CVideoFrame& frame) {
    CVideoSession* s = ctx->pSession.load();
    return s != nullptr ? s->DoVideoFrame(frame) : -1;
}

void CallOnVideoKeyFrame(FFMpegContext* ctx, const AVPacket* pkt) {
    if (CVideoSession* s = ctx->pSession.load()) {
        FFMpegSetSplitKeyFrame(ctx, pkt);
        s->OnVideoKeyFrame();
        FFMpegSetSplitKeyFrame(ctx, nullptr);
    }
}

int CallDoAudioBuffer(FFMpegContext* ctx, unsigned short* samples, int count) {
    CVideoSession* s = ctx->pSession.load();
    return s != nullptr ? s->DoAudioBuffer(samples, count) : -1;
}
