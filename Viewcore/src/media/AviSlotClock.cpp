#include "media/AviSlotClock.h"

#include <algorithm>

#include "media/AviOutput.h"
#include "media/FFMpegContext.h"
#include "os/Os.h"

namespace ztx::avi {

namespace {
int64_t ElapsedMs(const FFMpegContext* ctx, int64_t now) {
    return now - ctx->nRecordStartTick.load();
}

// A picture that comes sooner than its slot after the one before would sit behind its stamp.
// A short slot (empty chunks cost 24 bytes each with their index entry) keeps every picture of a
// 1-60 fps stream, at a rate that rises or falls within a file, within 10 ms of its stamp.
constexpr int kSlotFreq = 10000;

// The stream's usual step between pictures: a picture whose stamp moves back goes on by it
// after the one before, and a file's last picture is held for it.
int64_t StepAfterJumpUs(const FFMpegContext* ctx) {
    const int64_t normal = ctx->streamIntervals.NormalUs();
    return normal > 0 ? normal : 40000;
}
}  // namespace

int CurrentFreq(const FFMpegContext* ctx, int64_t now) {
    if (ctx->nSlotFreq > 0) {
        return ctx->nSlotFreq;
    }
    return FFMpegComputeVideoFreq(ctx->nVideoFrameCount, ElapsedMs(ctx, now), ctx->nAudioSampleCount,
                                  AudioSampleRate(ctx));
}

// A packet's source time stamp in microseconds, INT64_MIN when it has none.
int64_t StampUs(const FFMpegContext* ctx, const AVPacket* pkt, int streamIndex) {
    const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    if (ts == AV_NOPTS_VALUE || streamIndex < 0) {
        return INT64_MIN;
    }
    // P2P frames carry the device's milliseconds.
    const AVRational tb =
        ctx->pFormatCtx != nullptr ? ctx->pFormatCtx->streams[streamIndex]->time_base : AVRational{1, 1000};
    return av_rescale_q(ts, tb, AVRational{1, 1000000});
}

int64_t MaxStepUs() {
    return static_cast<int64_t>(FFMpegGetOpenTimeoutMs()) * 1000;
}

int64_t SlotUs() {
    return 100000000 / kSlotFreq;
}

// The slot of a stamp by a file's clock, to the nearest.
int64_t SlotOf(int freq, int64_t baseSlot, int64_t baseTsUs, int64_t us) {
    return baseSlot + ((us - baseTsUs) * freq + 50000000) / 100000000;
}

// Microseconds from a file's first picture to a stamp, by the file's clock.
int64_t FileUs(int freq, int64_t baseSlot, int64_t baseTsUs, int64_t us) {
    return baseSlot * 100000000 / freq + (us - baseTsUs);
}

int64_t CurrentFileUs(const FFMpegContext* ctx, int64_t us) {
    return FileUs(ctx->nSlotFreq, ctx->nBaseSlot, ctx->nBaseTsUs, us);
}

void NoteStreamStamp(FFMpegContext* ctx, const AVPacket* pkt) {
    const int64_t us =
        pkt->stream_index == ctx->nVideoStreamIndex ? StampUs(ctx, pkt, ctx->nVideoStreamIndex) : INT64_MIN;
    if (us != INT64_MIN) {
        ctx->streamIntervals.AddStamp(us, MaxStepUs());
    }
}

bool MovesClock(const FFMpegContext* ctx, const AVPacket* pkt) {
    const int64_t us = StampUs(ctx, pkt, ctx->nVideoStreamIndex);
    return ctx->nSlotFreq > 0 && us != INT64_MIN && ctx->nLastVideoTsUs != INT64_MIN &&
           (us < ctx->nLastVideoTsUs || us - ctx->nLastVideoTsUs > kClockLeapUs);
}

// The slot of the picture being written: by its stamp relative to the file's base, or the next
// one when that is taken or the source has no stamps. A stretch without pictures is kept as time
// (the last picture held), however long the stream stayed away; a stamp that moves back (a
// sender report re-syncing the stream, a camera resetting its clock) or leaps past any real gap
// keeps the picture and goes on from the one before by the usual step.
int64_t NextVideoSlot(FFMpegContext* ctx, const AVPacket* pkt) {
    const int64_t us = StampUs(ctx, pkt, ctx->nVideoStreamIndex);
    int64_t slot = ctx->nLastSlot + 1;
    // When the picture came: asked only before the file's first stamp.
    const auto came = [ctx] { return ctx->nPacketTick != 0 ? ctx->nPacketTick : OsGetTickCount(); };
    if (us == INT64_MIN) {
        if (ctx->nSlotFreq == 0) {
            ctx->nUnstampedTick = came();
        }
        return slot;
    }
    if (ctx->nSlotFreq == 0) {
        // The clock starts at the first stamped picture (an RTSP source may send its first
        // picture without one); a source without stamps keeps counting pictures.
        ctx->nSlotFreq = kSlotFreq;
        if (ctx->nLastSlot >= 0) {
            // The pictures before it had no stamp: it follows the last of them by the time
            // between their reads (a 1 fps camera's first picture stands for its second), at
            // least by the usual step (pictures read in a burst).
            const int64_t readUs = (came() - ctx->nUnstampedTick) * 1000;
            slot = std::max(slot, SlotOf(kSlotFreq, ctx->nLastSlot, 0, std::max(StepAfterJumpUs(ctx), readUs)));
        }
        ctx->nBaseTsUs = us;
        ctx->nBaseSlot = slot;
    } else if (MovesClock(ctx, pkt)) {
        const int64_t fileUs = CurrentFileUs(ctx, ctx->nLastVideoTsUs) + StepAfterJumpUs(ctx);
        ctx->nBaseTsUs = us;
        ctx->nBaseSlot = std::max(slot, SlotOf(ctx->nSlotFreq, 0, 0, fileUs));
        // The base's slot is fileUs rounded: the stamps after it keep their exact steps.
        ctx->nBaseTsUs = us - (fileUs - ctx->nBaseSlot * SlotUs());
        slot = ctx->nBaseSlot;
    } else {
        slot = std::max(slot, SlotOf(ctx->nSlotFreq, ctx->nBaseSlot, ctx->nBaseTsUs, us));
    }
    ctx->nLastVideoTsUs = us;
    return slot;
}

// The last slot of a file closed now: its last picture's, held for the stream's usual step, or
// at a split the one before the key frame that starts the next file, so the file spans the time
// until then.
int64_t EndSlot(const FFMpegContext* ctx) {
    int64_t own = ctx->nLastSlot + 1;
    if (ctx->nSlotFreq == 0 || ctx->nLastVideoTsUs == INT64_MIN) {
        return own;
    }
    own = std::max(own, SlotOf(ctx->nSlotFreq, ctx->nBaseSlot, ctx->nBaseTsUs,
                               ctx->nLastVideoTsUs + StepAfterJumpUs(ctx)));
    const int64_t key = ctx->nSplitKeyTsUs;
    if (key == INT64_MIN || key < ctx->nLastVideoTsUs || key - ctx->nLastVideoTsUs > kClockLeapUs) {
        return own;
    }
    return std::max(ctx->nLastSlot + 1, SlotOf(ctx->nSlotFreq, ctx->nBaseSlot, ctx->nBaseTsUs, key));
}

}  // namespace ztx::avi
