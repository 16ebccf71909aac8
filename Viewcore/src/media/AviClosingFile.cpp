#include "media/AviClosingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "camera/CamLog.h"
#include "media/AviMendWorker.h"
#include "media/AviOutput.h"
#include "media/AviSlotClock.h"
#include "media/AviSoundPlacement.h"
#include "media/FFMpegContext.h"
#include "os/Os.h"

namespace ztx::avi {

namespace {
void WritePlain(FFMpegContext*, AVFormatContext* oc, AVPacket* pkt) {
    if (av_write_frame(oc, pkt) < 0) {
        OsDebugPrint("av_write_frame error (sound of a file closed at a split)");
    }
}

AviSoundOut ClosingSound(AviClosingFile* c) {
    return AviSoundOut{c->oc, c->audio, &c->audioSamples, &WritePlain};
}

// Sound in coded frames, which cannot be cut at a sample.
bool InFrames(const AVStream* st) {
    switch (st->codecpar->codec_id) {
        case AV_CODEC_ID_PCM_MULAW:
        case AV_CODEC_ID_PCM_ALAW:
        case AV_CODEC_ID_PCM_S16LE:
            return false;
        default:
            return true;
    }
}

// The stamp at which the file after the split starts: its first picture's, or where the closed
// file ends while it has none with a stamp.
int64_t NextFileStartUs(const FFMpegContext* ctx, const AviClosingFile* c) {
    if (ctx->nSlotFreq == 0) {
        return c->endTsUs;
    }
    return ctx->nBaseTsUs - ctx->nBaseSlot * 100000000 / ctx->nSlotFreq;
}
}  // namespace

void KeepOpenForLateSound(FFMpegContext* ctx, int64_t endSlot, int64_t soundEnd) {
    auto* c = new AviClosingFile;
    c->oc = ctx->pOutFormatCtx;
    c->audio = ctx->pOutAudioStream;
    c->audioSamples = ctx->nAudioSampleCount;
    c->freq = ctx->nSlotFreq;
    c->baseSlot = ctx->nBaseSlot;
    c->baseTsUs = ctx->nBaseTsUs;
    c->endTsUs = ctx->nBaseTsUs + (endSlot - ctx->nBaseSlot) * 100000000 / ctx->nSlotFreq;
    c->endSamples = soundEnd;
    c->audioShiftUs = ctx->nAudioShiftUs;
    c->fd = ::open(ctx->szSavePath, O_RDWR | O_CLOEXEC);
    c->path = ctx->szSavePath;
    c->videoKeys = ctx->recordVideoKeys;
    ctx->pClosing = c;
    ctx->pOutFormatCtx = nullptr;
    FreeOutput(ctx);
}

void FinishClosing(FFMpegContext* ctx) {
    AviClosingFile* c = ctx->pClosing;
    if (c == nullptr) {
        return;
    }
    ctx->pClosing = nullptr;
    AviFillSoundTo(ctx, ClosingSound(c), c->endSamples);
    const int trailer = av_write_trailer(c->oc);
    CloseFormat(c->oc);
    if (trailer < 0 && c->fd >= 0) {
        // Mended apart by its own descriptor: the reader and the stream's record mutex do not
        // wait for a read of every chunk. Its pictures, and so its name, are final already.
        CamLog("Ending %s failed: it keeps what is whole", c->path.c_str());
        AviMendJob mend;
        mend.path = c->path;
        mend.fd = c->fd;
        mend.videoKeys = std::move(c->videoKeys);
        QueueAviMend(std::move(mend));
    } else if (c->fd >= 0) {
        ::close(c->fd);
    }
    delete c;
}

bool RouteToClosing(FFMpegContext* ctx, const AVPacket* pkt, AVPacket** rest) {
    *rest = nullptr;
    AviClosingFile* c = ctx->pClosing;
    if (c == nullptr) {
        return false;
    }
    const int64_t stamp = StampUs(ctx, pkt, ctx->nAudioStreamIndex);
    if (stamp == INT64_MIN || stamp + c->audioShiftUs >= c->endTsUs) {
        FinishClosing(ctx);  // its sound has all come
        return false;
    }
    const int64_t at = stamp + c->audioShiftUs;  // on the pictures' clock
    if (at < c->endTsUs - kMaxAudioSkewUs) {
        return false;
    }
    const AviSoundOut out = ClosingSound(c);
    const int rate = c->audio->codecpar->sample_rate;
    const int64_t target = SamplesAt(rate, FileUs(c->freq, c->baseSlot, c->baseTsUs, at));
    AVPacket* head = nullptr;
    if (AviSplitSound(c->audio, SoundStampBase(ctx), pkt, SamplesAt(rate, c->endTsUs - at), &head, rest)) {
        AviPlaceSound(ctx, out, head, target);
        av_packet_free(&head);
        FinishClosing(ctx);
        return false;
    }
    // A coded frame that would run past the file's end by more than half of it is the next
    // file's, as at the split itself, when that file takes it.
    const int64_t samples = AviSoundPacketSamples(ctx, c->audio, pkt);
    if (InFrames(c->audio) && std::max(c->audioSamples, target) + samples > c->endSamples + samples / 2 &&
        StartTakesFrame(rate, NextFileStartUs(ctx, c), stamp + ctx->nAudioShiftUs, samples)) {
        *rest = av_packet_clone(pkt);
        FinishClosing(ctx);
        return false;
    }
    if (c->audioSamples < c->endSamples) {
        AviPlaceSound(ctx, out, pkt, target);
    }
    return true;
}

}  // namespace ztx::avi

void FFMpegFinishClosingAvi(FFMpegContext* ctx) {
    std::lock_guard rec(ctx->recordMutex);
    ztx::avi::FinishClosing(ctx);
    if (!ctx->bRecording.load()) {
        ztx::avi::DropHeldAudio(ctx);
    }
}
