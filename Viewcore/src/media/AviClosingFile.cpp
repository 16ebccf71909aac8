#include "media/AviClosingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "camera/CamLog.h"
#include "media/AviIndex.h"
#include "media/AviMendWorker.h"
#include "media/AviOutput.h"
#include "media/AviSlotClock.h"
#include "media/AviSoundPlacement.h"
#include "media/FFMpegContext.h"
#include "os/Os.h"

namespace ztx::avi {

namespace {
void WritePlain(FFMpegContext*, AVFormatContext* oc, AVPacket* pkt) {
    if (WriteIndexedFrame(oc, pkt) < 0) {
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

// Places late sound by its stamp, as the open file places its own: what falls where sound is
// written already (its stamps moved back: a sender report re-syncing the sound) is left out, so
// the rest sits at its place.
void PlaceLate(FFMpegContext* ctx, AviClosingFile* c, const AVPacket* pkt, int64_t target) {
    const AviSoundOut out = ClosingSound(c);
    const int rate = c->audio->codecpar->sample_rate;
    const int64_t behind = c->audioSamples - target;
    if (behind <= rate / 50) {
        AviPlaceSound(ctx, out, pkt, target);
        return;
    }
    WriteWhatIsNotPast(ctx, out, pkt, behind);
}

// The stamp at which the file after the oldest closing file starts: the next closing file's
// first picture, the open file's, or where the closed file ends while it has none with a stamp.
int64_t NextFileStartUs(const FFMpegContext* ctx) {
    if (ctx->closing.size() > 1) {
        return ctx->closing[1]->startTsUs;
    }
    if (ctx->nSlotFreq == 0) {
        return ctx->closing.front()->endTsUs;
    }
    return ctx->nBaseTsUs - ctx->nBaseSlot * 100000000 / ctx->nSlotFreq;
}

// A coded frame that starts this little before a file's first picture may be that file's (the
// longest AAC frame lasts 128 ms).
constexpr int64_t kFrameBeforeStartUs = 200000;

// Whether sound at `at` (on the pictures' clock) is the closing file's: near its end, or within
// its span and going on from where its written sound ends (sound held back for longer than the
// time from there to the split). Sound stamped before that runs on another clock, which the open
// file's placement judges.
bool Belongs(const AviClosingFile* c, int64_t at) {
    if (at >= c->endTsUs - kMaxAudioSkewUs) {
        return true;
    }
    if (at < c->startTsUs - kFrameBeforeStartUs || at < c->endTsUs - kSoundLateUs) {
        return false;
    }
    if (c->oc == nullptr || c->audioSamples == 0) {
        return true;  // none of its sound came (or it was finished early: what comes is left out)
    }
    const int rate = c->audio->codecpar->sample_rate;
    const int64_t writtenUs = c->audioSamples * 1000000 / rate;
    return FileUs(c->freq, c->baseSlot, c->baseTsUs, at) >= writtenUs - kStampJitterUs;
}

// Fills a closing file's sound to the end of its pictures and finishes it; its entry stays.
void FinishOne(FFMpegContext* ctx, AviClosingFile* c) {
    if (c->oc == nullptr) {
        return;
    }
    AviFillSoundTo(ctx, ClosingSound(c), c->endSamples);
    const int trailer = WriteIndexedTrailer(c->oc);
    CloseFormat(c->oc);
    c->oc = nullptr;
    c->audio = nullptr;
    if (trailer < 0) {
        // Mended apart: the reader and the stream's record mutex do not wait for a read of every
        // chunk. Its pictures, and so the length its name will have, are final already.
        CamLog("Ending %s failed: it keeps what is whole", c->path.c_str());
        AviMendJob mend;
        mend.path = c->path;
        mend.fd = c->fd;
        mend.videoKeys = std::move(c->videoKeys);
        if (c->named) {
            mend.done = [named = std::move(c->named)](int64_t pictures, int, bool whole) {
                if (pictures > 0) {
                    named(whole);
                }
            };
        }
        QueueAviMend(std::move(mend));
    } else {
        if (c->fd >= 0) {
            ::close(c->fd);
        }
        if (c->named) {
            c->named(true);
        }
    }
    c->named = nullptr;
    c->fd = -1;
}

// The oldest closing file: its sound has all come, or can no longer come.
void FinishFront(FFMpegContext* ctx) {
    AviClosingFile* c = ctx->closing.front();
    ctx->closing.pop_front();
    FinishOne(ctx, c);
    delete c;
}
}  // namespace

int64_t SoundStillDue(const FFMpegContext* ctx, int64_t endSlot) {
    if (ctx->pOutAudioStream == nullptr || ctx->nSlotFreq == 0 || ctx->bAudioPlaced) {
        return 0;
    }
    const bool awaited = SoundAwaitsReports(ctx);  // the whole file's sound waits for the reports
    if (ctx->nLastSoundTsUs == INT64_MIN && !awaited) {
        return 0;
    }
    const int64_t endUs = endSlot * 100000000 / ctx->nSlotFreq;
    if (!awaited && CurrentFileUs(ctx, ctx->nLastSoundTsUs) + ctx->nAudioShiftUs >= endUs) {
        return 0;
    }
    return SamplesAt(ctx->pOutAudioStream->codecpar->sample_rate, endUs);
}

void KeepOpenForLateSound(FFMpegContext* ctx, int64_t endSlot, int64_t soundEnd) {
    auto* c = new AviClosingFile;
    c->oc = ctx->pOutFormatCtx;
    c->audio = ctx->pOutAudioStream;
    c->audioSamples = ctx->nAudioSampleCount;
    c->freq = ctx->nSlotFreq;
    c->baseSlot = ctx->nBaseSlot;
    c->baseTsUs = ctx->nBaseTsUs;
    c->startTsUs = ctx->nBaseTsUs - ctx->nBaseSlot * 100000000 / ctx->nSlotFreq;
    c->endTsUs = ctx->nBaseTsUs + (endSlot - ctx->nBaseSlot) * 100000000 / ctx->nSlotFreq;
    c->endSamples = soundEnd;
    c->audioShiftUs = ctx->nAudioShiftUs;
    c->fd = ::open(ctx->szSavePath, O_RDWR | O_CLOEXEC);
    c->path = ctx->szSavePath;
    c->videoKeys = ctx->recordVideoKeys;
    ctx->closing.push_back(c);
    ctx->pOutFormatCtx = nullptr;
    FreeOutput(ctx);
    size_t open = 0;
    for (auto it = ctx->closing.rbegin(); it != ctx->closing.rend(); ++it) {
        if ((*it)->oc != nullptr && ++open > kMaxClosingFiles) {
            CamLog("%s ends before its last sound came: %zu newer files wait for theirs", (*it)->path.c_str(),
                   kMaxClosingFiles);
            FinishOne(ctx, *it);
        }
    }
}

void FinishClosing(FFMpegContext* ctx) {
    while (!ctx->closing.empty()) {
        FinishFront(ctx);
    }
}

void MoveClosingClock(FFMpegContext* ctx, int64_t shiftUs) {
    for (AviClosingFile* c : ctx->closing) {
        c->baseTsUs += shiftUs;
        c->startTsUs += shiftUs;
        c->endTsUs += shiftUs;
    }
}

void FinishClosingBefore(FFMpegContext* ctx, int64_t us) {
    if (ctx->closing.empty()) {
        return;
    }
    // (The split's key frame sits within a slot of the end it gave the file before.)
    if (us == INT64_MIN || us < ctx->closing.back()->endTsUs - SlotUs()) {
        FinishClosing(ctx);  // a clock moved back at the split: whose sound is whose cannot be told
        return;
    }
    while (!ctx->closing.empty() && us - ctx->closing.front()->endTsUs >= kSoundLateUs) {
        FinishFront(ctx);  // what is still missing of its sound is not coming
    }
}

bool RouteToClosing(FFMpegContext* ctx, const AVPacket* pkt, AVPacket** rest) {
    *rest = nullptr;
    const int64_t stamp = StampUs(ctx, pkt, ctx->nAudioStreamIndex);
    // Sound comes in its own order: sound past a file's end means its sound has all come.
    while (!ctx->closing.empty() && (stamp == INT64_MIN || stamp + ctx->closing.front()->audioShiftUs >=
                                                               ctx->closing.front()->endTsUs)) {
        FinishFront(ctx);
    }
    if (ctx->closing.empty()) {
        return false;
    }
    AviClosingFile* c = ctx->closing.front();
    const int64_t at = stamp + c->audioShiftUs;  // on the pictures' clock
    if (!Belongs(c, at)) {
        return false;
    }
    // A file finished early takes nothing more: what comes for it is left out, what reaches past
    // its end goes on to the next.
    const bool open = c->oc != nullptr;
    const AVStream* st = open ? c->audio : ctx->pOutAudioStream;
    const int rate = st->codecpar->sample_rate;
    const int64_t target = SamplesAt(rate, FileUs(c->freq, c->baseSlot, c->baseTsUs, at));
    AVPacket* head = nullptr;
    if (AviSplitSound(st, SoundStampBase(ctx), pkt, SamplesAt(rate, c->endTsUs - at), &head, rest)) {
        if (open) {
            PlaceLate(ctx, c, head, target);
        }
        av_packet_free(&head);
        FinishFront(ctx);
        return false;
    }
    // A coded frame that would run past the file's end by more than half of it is the next
    // file's, as at the split itself, when that file takes it.
    const int64_t samples = AviSoundPacketSamples(ctx, st, pkt);
    const int64_t from = open ? std::max(c->audioSamples, target) : target;
    if (InFrames(st) && from + samples > c->endSamples + samples / 2 &&
        StartTakesFrame(rate, NextFileStartUs(ctx), stamp + ctx->nAudioShiftUs, samples)) {
        *rest = av_packet_clone(pkt);
        FinishFront(ctx);
        return false;
    }
    if (open && c->audioSamples < c->endSamples) {
        PlaceLate(ctx, c, pkt, target);
    }
    return true;
}

std::vector<std::string> ClosingPaths(const FFMpegContext* ctx) {
    std::vector<std::string> paths;
    for (const AviClosingFile* c : ctx->closing) {
        if (c->oc != nullptr) {
            paths.push_back(c->path);
        }
    }
    return paths;
}

}  // namespace ztx::avi

std::vector<std::string> FFMpegClosingAviPaths(FFMpegContext* ctx) {
    std::lock_guard rec(ctx->recordMutex);
    return ztx::avi::ClosingPaths(ctx);
}

void FFMpegFinishClosingAvi(FFMpegContext* ctx) {
    std::lock_guard rec(ctx->recordMutex);
    ztx::avi::FinishClosing(ctx);
    if (!ctx->bRecording.load()) {
        ztx::avi::DropHeldAudio(ctx);
    }
}

bool FFMpegNameClosingAviWhenWhole(FFMpegContext* ctx, const std::string& path,
                                   std::function<void(bool whole)> named) {
    std::lock_guard rec(ctx->recordMutex);
    for (AviClosingFile* c : ctx->closing) {
        if (c->oc != nullptr && c->path == path) {
            c->named = std::move(named);
            return true;
        }
    }
    return false;
}
