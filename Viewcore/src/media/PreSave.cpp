#include <cstring>
#include <mutex>

#include "media/AviSlotClock.h"
#include "media/FFMpegContext.h"
#include "os/Os.h"

int FFMpegSetPreSave(FFMpegContext* ctx, int seconds) {
    ctx->nPreSaveSec = seconds < 0 ? 0 : seconds;
    return 0;
}

void FFMpegPreSaveAndRecord(FFMpegContext* ctx, const AVPacket* pkt, PreSaveState* state,
                            const char* logPrefix, int64_t cameMs, int recordingThen) {
    const int len = ctx->nPreSaveSec.load();
    const bool p2p = std::strcmp(logPrefix, "P2p") == 0;
    // Read once: a recording that starts while this packet is handled must find it either in the
    // buffer it flushes or written after that flush, never written first and buffered as well.
    const bool recording = recordingThen >= 0 ? recordingThen != 0 : ctx->bRecording.load();
    if (!recording) {
        // The stream's rate is known when a recording starts. A file closed at a split whose
        // successor did not start gets no more sound.
        std::lock_guard rec(ctx->recordMutex);
        ztx::avi::NoteStreamStamp(ctx, pkt);
        FFMpegFinishClosingAvi(ctx);
    }
    if (len <= 0) {
        if (state->nStartTick != 0) {
            ClearPreSaveAVPktList(ctx);
            state->nStartTick = 0;
        }
    } else if (!recording) {
        // The buffer keeps what was read in the last len seconds, by the time each packet was
        // read: packets let go together after the sender reports' wait do not lengthen it.
        const int64_t came = cameMs != 0 ? cameMs : OsGetTickCount();
        const int64_t window = static_cast<int64_t>(len) * 1000;
        if (state->nStartTick == 0) {
            state->nStartTick = came;
        }
        PushPreSaveAVPktList(ctx, pkt, came);
        if (came - state->nStartTick > window) {
            state->nStartTick = came - window;
            DropPreSaveBefore(ctx, state->nStartTick);
        }
    } else if (state->nStartTick != 0) {
        const int64_t now = OsGetTickCount();
        const int count = GetPreSaveAVPktListElmCount(ctx);
        OsDebugPrint(p2p ? "%s PreSave Record start %d second(s) %d nPreFrameCount:%d"
                         : "%s PreSave Record start %d second(s) %d, nPreFrameCount:%d",
                     logPrefix, len, static_cast<int>(now / 1000), count);
        {
            std::lock_guard rec(ctx->recordMutex);
            const int64_t window = static_cast<int64_t>(len) * 1000;
            ctx->nRecordStartTick = now - state->nStartTick < window ? state->nStartTick : now - window;
            ctx->bFlushingPreSave = 1;
            while (AVPacket* p = PopPreSaveAVPktList(ctx)) {
                ctx->nPacketTick = PreSavePacketTick(p);  // a file opened here is named by it
                FFMpegWriteRecordPacket(ctx, p);
                FreeAVPkt(p);
            }
            ctx->nPacketTick = 0;
            ctx->bFlushingPreSave = 0;
        }
        OsDebugPrint(p2p ? "%s PreSave Record end   %d second(s) %d nPreFrameCount:%d"
                         : "%s PreSave Record end   %d second(s) %d, nPreFrameCount:%d",
                     logPrefix, len, static_cast<int>(OsGetTickCount() / 1000), count);
        state->nStartTick = 0;
    }
    if (recording) {
        std::lock_guard rec(ctx->recordMutex);
        ctx->nPacketTick = cameMs;
        FFMpegWriteRecordPacket(ctx, pkt);
        ctx->nPacketTick = 0;
    }
}
