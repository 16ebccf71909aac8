#include <algorithm>
#include <mutex>

#include "media/FFMpegContext.h"

namespace {
// Index of the last video frame of a file, -1 when unknown. Frames count from 0; the index
// knows the exact count where the whole-second duration does not.
int64_t LastFrameIndex(const FFMpegContext* ctx) {
    if (ctx->nVideoFrameTotal > 0) {
        return ctx->nVideoFrameTotal - 1;
    }
    return ctx->nDuration * ctx->nFrameRateNum / ctx->nFrameRateDen - 1;
}
}  // namespace

namespace {
// Posts a seek and a step to the same target; it replaces a request still pending.
void RequestFrame(FFMpegContext* ctx, int64_t target, FFMpegSeekMode mode = kSeekToTime, int64_t count = 0) {
    std::lock_guard lock(ctx->decodeList.lock);
    ctx->nStepTarget = target;
    ctx->bStepPending = 1;
    ctx->nSeekTarget = target;
    ctx->nSeekMode = mode;
    ctx->nSeekCount = count;
    ctx->bSeekPending = 1;
    ++ctx->nSeekRequest;
}

// Where steps start: the slot the player shows (inside a held stretch it lies past the last
// picture's own slot), else the last picture decoded.
int64_t StepBase(const FFMpegContext* ctx) {
    const int64_t shown = ctx->nShownSlot.load();
    return shown >= 0 ? shown : ctx->nLastVideoPts.load();
}
}  // namespace

int FFMpegSeekTime(FFMpegContext* ctx, int seconds) {
    if (ctx->nDuration < 5) {
        return 0;
    }
    int64_t target = static_cast<int64_t>(seconds) * ctx->nFrameRateNum / ctx->nFrameRateDen;
    // At or past the end no frame would ever reach the target: the last frame is shown instead.
    const int64_t lastFrame = LastFrameIndex(ctx);
    if (lastFrame >= 0 && target > lastFrame) {
        target = lastFrame;
    }
    // The decoder withholds pictures until the target, so the seek lands exactly.
    RequestFrame(ctx, target);
    return seconds;
}

int FFMpegNextStep(FFMpegContext* ctx, int amount, int inSeconds) {
    if (ctx->bStepPending.load()) {
        return -1;
    }
    const int64_t last = StepBase(ctx);
    if (!inSeconds) {
        // A step in frames moves over pictures: in a held stretch the next one may be many
        // slots on.
        RequestFrame(ctx, last, kSeekPicturesForward, amount);
        return 1;
    }
    int64_t target = last + amount * ctx->nFrameRateNum / ctx->nFrameRateDen;
    const int64_t lastFrame = LastFrameIndex(ctx);
    if (lastFrame >= 0 && target > lastFrame) {
        target = lastFrame;
    }
    RequestFrame(ctx, target);
    return 1;
}

int FFMpegLastStep(FFMpegContext* ctx, int amount, int inSeconds) {
    if (ctx->bStepPending.load()) {
        return -1;
    }
    const int64_t last = StepBase(ctx);
    if (!inSeconds) {
        RequestFrame(ctx, last, kSeekPicturesBack, amount);
        return 1;
    }
    RequestFrame(ctx, std::max<int64_t>(0, last - amount * ctx->nFrameRateNum / ctx->nFrameRateDen));
    return 1;
}
