#include "media/AviSlotClock.h"

#include <algorithm>

#include "media/AviOutput.h"
#include "media/FFMpegContext.h"

namespace ztx::avi {

namespace {
int64_t ElapsedMs(const FFMpegContext* ctx, int64_t now) {
    return now - ctx->nRecordStartTick.load();
}

// Slots of a file are never longer than a 25 fps frame: a camera that records a still picture
// at 1 fps and then motion at 25 fps in the same file keeps every motion picture in a slot of
// its own. A faster rate the stream has shown, or states, wins.
constexpr int64_t kLongestSlotUs = 40000;
constexpr int64_t kShortestSlotUs = 1000000 / 120;

int SlotFreqAtFirstPicture(const FFMpegContext* ctx) {
    int64_t slotUs = kLongestSlotUs;
    const int64_t normal = ctx->streamIntervals.NormalUs();
    if (normal > 0) {
        slotUs = std::min(slotUs, normal);
    }
    if (ctx->pFormatCtx != nullptr) {
        const AVStream* st = ctx->pFormatCtx->streams[ctx->nVideoStreamIndex];
        const AVRational stated = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        // A stated rate past the shortest slot is a clock rate (RTP's 90 kHz), not a frame rate.
        if (stated.num > 0 && stated.den > 0 &&
            av_rescale(1000000, stated.den, stated.num) >= kShortestSlotUs) {
            slotUs = std::min(slotUs, av_rescale(1000000, stated.den, stated.num));
        }
    }
    slotUs = std::max(slotUs, kShortestSlotUs);
    return static_cast<int>((100000000 + slotUs / 2) / slotUs);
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
        ctx->nNewestVideoTsUs = us;
        ctx->streamIntervals.AddStamp(us, MaxStepUs());
    }
}

// The slot of the picture being written: by its stamp relative to the file's base, or the next
// one when that is taken or the source has no stamps.
int64_t NextVideoSlot(FFMpegContext* ctx, const AVPacket* pkt) {
    const int64_t us = StampUs(ctx, pkt, ctx->nVideoStreamIndex);
    int64_t slot = ctx->nLastSlot + 1;
    if (us == INT64_MIN) {
        return slot;
    }
    if (ctx->nSlotFreq == 0) {
        // The clock starts at the first stamped picture (an RTSP source may send its first
        // picture without one); a source without stamps keeps counting pictures.
        ctx->nSlotFreq = SlotFreqAtFirstPicture(ctx);
        ctx->nBaseTsUs = us;
        ctx->nBaseSlot = slot;
        ctx->nFirstVideoTsUs = us;
    } else if (us < ctx->nLastVideoTsUs || us - ctx->nLastVideoTsUs > MaxStepUs()) {
        // Further than any real gap: a new clock, not minutes of empty slots.
        ctx->nBaseTsUs = us;
        ctx->nBaseSlot = slot;
    } else {
        slot = std::max(slot, SlotOf(ctx->nSlotFreq, ctx->nBaseSlot, ctx->nBaseTsUs, us));
    }
    ctx->nLastVideoTsUs = us;
    return slot;
}

// The last slot of a file closed now: its last picture's, or at a split the one before the
// key frame that starts the next file, so the file spans the time until then.
int64_t EndSlot(const FFMpegContext* ctx) {
    const int64_t own = ctx->nLastSlot + 1;
    const int64_t key = ctx->nSplitKeyTsUs;
    if (ctx->nSlotFreq == 0 || key == INT64_MIN || ctx->nLastVideoTsUs == INT64_MIN ||
        key < ctx->nLastVideoTsUs || key - ctx->nLastVideoTsUs > MaxStepUs()) {
        return own;
    }
    return std::max(own, SlotOf(ctx->nSlotFreq, ctx->nBaseSlot, ctx->nBaseTsUs, key));
}

}  // namespace ztx::avi
