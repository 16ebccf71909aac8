#pragma once

// What a running recording holds so far, read under the context's record lock as the reader
// thread writes it. For tests that record a number of frames rather than a number of seconds, so
// that a slow source or a busy machine only makes them take longer. Test threads.

#include <cstdint>
#include <mutex>

#include "media/FFMpegContext.h"

// Video frames written to the file being recorded (0 until its first key frame).
inline int64_t RecordedFrames(FFMpegContext* ctx) {
    std::lock_guard lock(ctx->recordMutex);
    return ctx->nVideoFrameCount;
}

// Video packets waiting in the pre-record buffer.
inline int BufferedVideoFrames(FFMpegContext* ctx) {
    std::lock_guard lock(ctx->preSaveList.lock);
    int n = 0;
    for (const AVPacket* p : ctx->preSaveList.packets) {
        n += p->stream_index == ctx->nVideoStreamIndex ? 1 : 0;
    }
    return n;
}
