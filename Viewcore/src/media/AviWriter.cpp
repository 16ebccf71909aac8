#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "camera/CamLog.h"
#include "media/AviClosingFile.h"
#include "media/AviCutEnd.h"
#include "media/AviHeader.h"
#include "media/AviIndex.h"
#include "media/AviMendWorker.h"
#include "media/AviOutput.h"
#include "media/AviSlotClock.h"
#include "media/AviSoundPlacement.h"
#include "media/FFMpegContext.h"
#include "media/Mjpeg.h"
#include "media/SenderSync.h"
#include "os/Os.h"

using namespace ztx::avi;

namespace {
// Once a second the frames reach the disk and the header gets the rate: a file cut by a crash
// or power loss then holds all but its last second, and plays at its own pace.
void FlushIfDue(FFMpegContext* ctx) {
    const int64_t now = OsGetTickCount();
    if (ctx->nVideoFrameCount == 0 || now - ctx->nLastFlushTick < 1000 || ctx->pOutFormatCtx->pb == nullptr) {
        return;
    }
    ctx->nLastFlushTick = now;
    avio_flush(ctx->pOutFormatCtx->pb);
    if (ctx->pOutFormatCtx->pb->error < 0) {
        NoteWriteFailure(ctx, ctx->pOutFormatCtx->pb->error);
        return;
    }
    ctx->bRecordOnDisk = 1;
    PatchVideoFreq(ctx->szSavePath, CurrentFreq(ctx, now));
}

// Writes an empty video chunk into the last slot: the last picture is held until the end.
void PadVideoTo(FFMpegContext* ctx, int64_t endSlot) {
    if (endSlot - 1 <= ctx->nLastSlot) {
        return;
    }
    AVPacket* pad = av_packet_alloc();
    if (pad != nullptr) {
        pad->stream_index = ctx->pOutVideoStream->index;
        pad->pts = pad->dts = endSlot - 1;
        pad->duration = 1;
        WriteOne(ctx, pad);
        av_packet_free(&pad);
    }
    ctx->nLastSlot = endSlot - 1;
}

// Opens the file of a recording started without one, now that its first picture is here: it
// is named by that picture's time. A file that cannot be made ends writing as a failed write does.
bool OpenAtFirstPicture(FFMpegContext* ctx) {
    const int64_t now = OsGetTickCount();
    const int64_t came = ctx->nPacketTick != 0 ? ctx->nPacketTick : now;
    const std::string path = ctx->recordPathMaker(std::max<int64_t>(0, now - came));
    ctx->recordPathMaker = nullptr;
    AVFormatContext* oc = ctx->pOutFormatCtx;
    int error = AVERROR(ENOENT);
    if (!path.empty()) {
        OsStrncpy(ctx->szSavePath, path.c_str(), sizeof ctx->szSavePath);
        av_free(oc->url);
        oc->url = av_strdup(path.c_str());
        error = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (error >= 0 && (error = avformat_write_header(oc, nullptr)) < 0) {
            avio_closep(&oc->pb);
            std::remove(path.c_str());
        } else if (error >= 0) {
            BeginOwnIndex(oc);
        }
    }
    if (error >= 0) {
        ctx->nLastFlushTick = now;
        return true;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    CamLog("Opening %s at its first picture failed (%s)", path.c_str(), text);
    ctx->szSavePath[0] = '\0';
    ctx->nRecordWriteError = error;
    return false;
}

int StartRecording(FFMpegContext* ctx, const char* path, std::function<std::string(int64_t)> maker) {
    if (ctx == nullptr || (path == nullptr && !maker) || ctx->bRecording.load()) {
        return -1;
    }
    // Each recording's muxer, file and fields are its context's own: no other camera's start, split
    // or stop waits for it.
    std::lock_guard rec(ctx->recordMutex);
    ctx->nVideoFrameCount = 0;
    ctx->bRecordHasVideo = 0;
    ctx->nAudioSampleCount = 0;
    ctx->nRecordWriteError = 0;
    ctx->bRecordOnDisk = 0;
    ctx->recordVideoKeys.clear();
    ctx->nRecordStartTick = OsGetTickCount();
    ctx->bAacSilenceMade = false;
    ctx->nLastFlushTick = OsGetTickCount();
    ctx->nSlotFreq = 0;
    ctx->nBaseTsUs = INT64_MIN;
    ctx->nBaseSlot = 0;
    ctx->nLastSlot = -1;
    ctx->nLastVideoTsUs = INT64_MIN;
    ctx->nUnstampedTick = 0;
    ctx->bAudioPlaced = false;
    ctx->nPlacedSoundEndSamples = -1;
    // Sound held at a split stays for this file; a file closed at the split stays open for its own.
    OsStrncpy(ctx->szSavePath, path != nullptr ? path : "", sizeof ctx->szSavePath);
    ctx->recordPathMaker = std::move(maker);

    const AVOutputFormat* fmt =
        path != nullptr ? av_guess_format(nullptr, path, nullptr) : av_guess_format("avi", nullptr, nullptr);
    if (fmt == nullptr || avformat_alloc_output_context2(&ctx->pOutFormatCtx, fmt, nullptr, path) < 0) {
        ctx->recordPathMaker = nullptr;
        ctx->pOutFormatCtx = nullptr;
        return -1;
    }
    const bool hasAudio = ctx->nAudioStreamIndex >= 0 && ctx->nAudioCodecId != AV_CODEC_ID_NONE;
    bool ok = true;
    if (ctx->nVideoStreamIndex != 0 && hasAudio) {
        ctx->pOutAudioStream = AddAviAudioStream(ctx, ctx->pOutFormatCtx);
        ctx->pOutVideoStream = AddAviVideoStream(ctx, ctx->pOutFormatCtx);
        ok = ctx->pOutAudioStream != nullptr && ctx->pOutVideoStream != nullptr;
    } else {
        ctx->pOutVideoStream = AddAviVideoStream(ctx, ctx->pOutFormatCtx);
        ok = ctx->pOutVideoStream != nullptr;
        if (ok && hasAudio) {
            // Audio the AVI cannot carry leaves a video-only recording.
            ctx->pOutAudioStream = AddAviAudioStream(ctx, ctx->pOutFormatCtx);
        }
    }
    if (ctx->recordPathMaker) {
        // The file is made at its first picture.
    } else if (ok && !(fmt->flags & AVFMT_NOFILE)) {
        ok = avio_open(&ctx->pOutFormatCtx->pb, path, AVIO_FLAG_WRITE) >= 0;
    }
    if (ok && !ctx->recordPathMaker) {
        ok = avformat_write_header(ctx->pOutFormatCtx, nullptr) >= 0;
        if (ok) {
            BeginOwnIndex(ctx->pOutFormatCtx);
        }
    }
    if (!ok) {
        OsDebugPrint("FFMpegStartSaveAvi fail %s", ctx->szSavePath);
        FreeOutput(ctx);
        ctx->recordPathMaker = nullptr;
        if (path != nullptr) {
            std::remove(path);
        }
        return -1;
    }
    ctx->bRecording = 1;
    if (ctx->pSenderSync != nullptr && !ctx->bSplitPending) {
        ctx->pSenderSync->RecordingStarted(OsGetTickCount(),
                                           static_cast<int64_t>(ctx->nPreSaveSec.load()) * 1000);
    }
    return 0;
}
}  // namespace

int FFMpegStartSaveAvi(FFMpegContext* ctx, const char* path) {
    return StartRecording(ctx, path, nullptr);
}

int FFMpegStartSaveAviAtFirstPicture(FFMpegContext* ctx, std::function<std::string(int64_t agoMs)> pathOf) {
    return StartRecording(ctx, nullptr, std::move(pathOf));
}

void FFMpegSetSplitKeyFrame(FFMpegContext* ctx, const AVPacket* pkt) {
    std::lock_guard rec(ctx->recordMutex);
    ctx->bSplitPending = pkt != nullptr;
    ctx->nSplitKeyTsUs = pkt != nullptr ? StampUs(ctx, pkt, ctx->nVideoStreamIndex) : INT64_MIN;
}

namespace {
void WriteOnClock(FFMpegContext* ctx, const AVPacket* pkt);
}  // namespace

void FFMpegWriteRecordPacket(FFMpegContext* ctx, const AVPacket* pkt) {
    if (ctx->bRecording.load() && ctx->pOutFormatCtx != nullptr && ctx->pOutAudioStream != nullptr &&
        pkt->stream_index == ctx->nAudioStreamIndex) {
        for (AVPacket* p : SoundOnPicturesClock(ctx, pkt)) {
            WriteOnClock(ctx, p);
            av_packet_free(&p);
        }
        return;
    }
    WriteOnClock(ctx, pkt);
}

namespace {
void WriteOnClock(FFMpegContext* ctx, const AVPacket* pkt) {
    if (!ctx->bRecording.load() || ctx->pOutFormatCtx == nullptr) {
        return;
    }
    const bool isVideo = pkt->stream_index == ctx->nVideoStreamIndex && ctx->pOutVideoStream != nullptr;
    const bool isAudio = pkt->stream_index == ctx->nAudioStreamIndex && ctx->pOutAudioStream != nullptr;
    if (ctx->nRecordWriteError.load() != 0) {
        // Nothing more goes into a file whose write failed. The sound that comes until it ends
        // (sound often comes ahead of its pictures) is kept: the next file's first picture
        // decides what of it that file takes.
        if (isAudio) {
            HoldBeforeFirstPicture(ctx, pkt);
        }
        return;
    }
    if (!isVideo && !isAudio) {
        return;
    }
    AVPacket* rest = nullptr;
    if (isAudio && RouteToClosing(ctx, pkt, &rest)) {
        return;
    }
    if (rest != nullptr) {
        WriteOnClock(ctx, rest);  // the part stamped from the next file's start
        av_packet_free(&rest);
        return;
    }
    NoteStreamStamp(ctx, pkt);
    // The file starts at a video key frame. Sound that comes before it may be stamped after it.
    if (ctx->nVideoFrameCount == 0 && !(isVideo && (pkt->flags & AV_PKT_FLAG_KEY) != 0)) {
        if (isAudio) {
            HoldBeforeFirstPicture(ctx, pkt);
        }
        return;
    }
    if (ctx->recordPathMaker && !OpenAtFirstPicture(ctx)) {
        return;
    }
    if (ctx->nVideoFrameCount == 0 && !ctx->bFlushingPreSave) {
        ctx->nRecordStartTick = OsGetTickCount();
    }
    if (isAudio) {
        RecordAudio(ctx, pkt);
        FlushIfDue(ctx);
        return;
    }
    AVPacket* out = av_packet_alloc();
    if (out == nullptr) {
        return;
    }
    if (ctx->nVideoCodecId == AV_CODEC_ID_MJPEG &&
        !MjpegIsWholeJpeg(pkt->data, static_cast<size_t>(pkt->size))) {
        // RFC 2435 payloads are stored as complete JPEG pictures; continuation fragments are
        // not frames of their own.
        if (pkt->size < 4 || (pkt->data[1] | pkt->data[2] | pkt->data[3]) != 0) {
            av_packet_free(&out);
            return;
        }
        const std::vector<uint8_t> jpeg = RtpJpegToJpeg(pkt->data, static_cast<size_t>(pkt->size));
        if (jpeg.empty() || av_new_packet(out, static_cast<int>(jpeg.size())) < 0) {
            av_packet_free(&out);
            return;
        }
        std::memcpy(out->data, jpeg.data(), jpeg.size());
        out->flags = AV_PKT_FLAG_KEY;
    } else if (av_packet_ref(out, pkt) < 0) {
        av_packet_free(&out);
        return;
    }
    out->pos = -1;
    // The slot is the AVI clock: the muxer fills the slots a picture skips with empty chunks,
    // which players take for the previous picture held.
    out->stream_index = ctx->pOutVideoStream->index;
    const bool clockMoves = MovesClock(ctx, pkt);
    if (clockMoves) {
        ReleaseHeldAudio(ctx);  // what the pictures before the move cover, by their clock
    }
    const int64_t origin = clockMoves ? PicturesOriginUs(ctx) : 0;
    ctx->nLastSlot = NextVideoSlot(ctx, pkt);
    if (clockMoves) {
        MoveHeldSound(ctx, PicturesOriginUs(ctx) - origin);
        MoveClosingClock(ctx, PicturesOriginUs(ctx) - origin);
    }
    if (!ctx->closing.empty()) {
        FinishClosingBefore(ctx, StampUs(ctx, pkt, ctx->nVideoStreamIndex));
    }
    out->pts = out->dts = ctx->nLastSlot;
    out->duration = 1;
    ++ctx->nVideoFrameCount;
    ctx->bRecordHasVideo = 1;
    if (ctx->pAnnexbFilter != nullptr) {
        if (av_bsf_send_packet(ctx->pAnnexbFilter, out) >= 0) {
            while (av_bsf_receive_packet(ctx->pAnnexbFilter, out) >= 0) {
                out->stream_index = ctx->pOutVideoStream->index;
                WriteOne(ctx, out);
                av_packet_unref(out);
            }
        }
    } else {
        WriteOne(ctx, out);
    }
    av_packet_free(&out);
    if (ctx->nRecordWriteError.load() != 0) {
        return;  // what the file holds is read from the disk when it ends
    }
    ReleaseHeldAudio(ctx);
    KeepSoundWithPictures(ctx);
    for (AVPacket* p : SoundAfterPicture(ctx, clockMoves, origin)) {
        WriteOnClock(ctx, p);
        av_packet_free(&p);
    }
    FlushIfDue(ctx);
}
}  // namespace

int FFMpegStopSaveAvi(FFMpegContext* ctx, int64_t* frames, int* seconds, AviMendJob* mend) {
    if (frames != nullptr) {
        *frames = 0;
    }
    if (seconds != nullptr) {
        *seconds = 0;
    }
    if (ctx == nullptr) {
        return -1;
    }
    std::unique_lock rec(ctx->recordMutex);
    if (!ctx->bRecording.load()) {
        return -1;
    }
    if (ctx->pSenderSync != nullptr && !ctx->bSplitPending) {
        // Read for this recording, still waiting for the sender reports: this file's, and no other's.
        ctx->pSenderSync->ForEachHeld([&](const AVPacket* p) {
            ctx->nPacketTick = PreSavePacketTick(p);
            FFMpegWriteRecordPacket(ctx, p);
        });
        ctx->nPacketTick = 0;
        ctx->pSenderSync->RecordingStopped();
    }
    if (!ctx->bSplitPending) {
        FinishClosing(ctx);  // a split leaves the files before it waiting for their sound
    }
    ctx->bRecording = 0;
    ctx->bRecordHasVideo = 0;
    if (ctx->pOutFormatCtx == nullptr || ctx->pOutFormatCtx->pb == nullptr) {
        // No picture came to open its file: there is nothing to end.
        if (!ctx->bSplitPending) {
            DropHeldAudio(ctx);
        }
        FreeOutput(ctx);
        ctx->recordPathMaker = nullptr;
        ctx->recordVideoKeys.clear();
        return 0;
    }
    int64_t written = ctx->nVideoFrameCount;
    const bool split = ctx->bSplitPending;
    // After a failed write nothing more goes into the file: it is ended from what it holds on the
    // disk, as the muxer's trailer cannot reach it.
    bool failed = ctx->nRecordWriteError.load() != 0;
    const bool whole = written > 0 && !failed;
    const int64_t endSlot = whole ? EndSlot(ctx) : 0;
    if (whole) {
        PadVideoTo(ctx, endSlot);
    }
    int64_t soundEnd = whole ? EndSound(ctx, endSlot, split) : 0;
    if (whole && split && soundEnd == 0) {
        soundEnd = SoundStillDue(ctx, endSlot);  // the sound may be held back past the whole file
    }
    if (!whole && !split && !failed) {
        DropHeldAudio(ctx);
    }
    const int freq = CurrentFreq(ctx, OsGetTickCount());
    int64_t slots = ctx->nSlotFreq > 0 ? endSlot : written;
    if (whole && split && soundEnd > ctx->nAudioSampleCount && ctx->pOutFormatCtx->pb != nullptr) {
        // The source sends the sound of a file's last moments after the key frame that starts
        // the next: the file, complete in its pictures and rate, stays open for that sound.
        avio_flush(ctx->pOutFormatCtx->pb);
        if (ctx->pOutFormatCtx->pb->error < 0) {
            CamLog("Ending %s failed: it keeps what is whole", ctx->szSavePath);
            FreeOutput(ctx);
            failed = true;
        } else {
            PatchVideoFreq(ctx->szSavePath, freq);
            KeepOpenForLateSound(ctx, endSlot, soundEnd);
        }
    } else {
        if (whole) {
            AviFillSoundTo(ctx, CurrentSound(ctx), soundEnd);
        }
        // The trailer needs room for the index and the last chunks: one that does not reach the
        // disk leaves sizes unset and no index, so the file is ended as a failed write is. A file
        // whose write failed gets none: it is ended from what it holds.
        const int trailer = failed ? 0 : WriteIndexedTrailer(ctx->pOutFormatCtx);
        FreeOutput(ctx);
        if (trailer < 0 && written > 0 && !failed) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(trailer, text, sizeof text);
            CamLog("Ending %s failed (%s): it keeps what is whole", ctx->szSavePath, text);
            failed = true;
        }
    }
    const std::string path = ctx->szSavePath;
    if (failed && mend != nullptr) {
        mend->path = path;
        mend->fd = -1;
        mend->videoKeys = std::move(ctx->recordVideoKeys);
        mend->freq = freq;
        ctx->recordVideoKeys.clear();
        return 0;
    }
    if (failed) {
        // Mending reads every chunk: on a slow disk that takes long, and no other recording waits
        // for it. Nothing else touches this file or, while it is not recording, these fields.
        const std::vector<uint8_t> keys = std::move(ctx->recordVideoKeys);
        rec.unlock();
        AviCutEnd end;
        if (FFMpegEndFailedAvi(path.c_str(), keys, &end)) {
            written = end.pictures;
            slots = end.videoChunks;
        } else if (end.error != 0) {
            // Kept as it is, under its unfinished name: the next start-up finishes it.
            CamLog("%s cannot be read for its mend: kept as it is", path.c_str());
            return 0;
        } else {
            written = 0;
        }
        CamLog("%s ends after a failed write: %lld pictures%s", path.c_str(), static_cast<long long>(written),
               end.indexed || written == 0 ? "" : ", no index yet");
    }
    ctx->recordVideoKeys.clear();
    if (written == 0) {
        // A header without a picture is no recording: nothing could play it.
        std::remove(path.c_str());
        return 0;
    }
    PatchVideoFreq(path.c_str(), freq);
    if (frames != nullptr) {
        *frames = written;
    }
    if (seconds != nullptr) {
        *seconds = NameSeconds(slots, freq);
    }
    return 0;
}
