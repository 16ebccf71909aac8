/*
 * Two locked packet queues hang off an FFmpeg context: decodeList feeds the decoder and
 * preSaveList holds copies tagged with a caller's tick. Push stores a copy, so the caller keeps
 * ownership of its own packet, while every popped packet belongs to whoever pops it and is freed
 * with FreeAVPkt. PopAVPktListWait and the paused and queue-room waits all share decodeList's lock
 * and condition variable, so a push, a pop, a clear or FFMpegWake can end any of those waits.
 * Clear frees what is queued and bumps nSerial, so a popped packet's serial shows which flush it
 * came before.
 */
#include "media/FFMpegContext.h"

#include <cstring>

AVPacket* CopyAVPkt(const AVPacket* pkt) {
    AVPacket* copy = av_packet_alloc();
    if (copy == nullptr) {
        return nullptr;
    }
    // When av_packet_ref fails, av_packet_free nulls copy, so null is returned just as when the
    // allocation fails.
    if (pkt->buf != nullptr) {
        // A counted buffer (with its zeroed padding) is shared read-only instead of copied.
        if (av_packet_ref(copy, pkt) < 0) {
            av_packet_free(&copy);
        }
        return copy;
    }
    // A packet with no counted buffer and no data gets only its properties copied.
    if (pkt->size > 0) {
        // av_new_packet zeroes the padding the decoders may read past the end.
        if (av_new_packet(copy, pkt->size) < 0) {
            av_packet_free(&copy);
            return nullptr;
        }
        std::memcpy(copy->data, pkt->data, static_cast<size_t>(pkt->size));
    }
    av_packet_copy_props(copy, pkt);
    copy->stream_index = pkt->stream_index;
    copy->flags = pkt->flags;
    copy->duration = pkt->duration;
    copy->pos = pkt->pos;
    return copy;
}

void FreeAVPkt(AVPacket* pkt) {
    av_packet_free(&pkt);
}

namespace {
int Push(AVPktList& list, const AVPacket* pkt, int64_t tick = 0) {
    AVPacket* copy = CopyAVPkt(pkt);
    if (copy == nullptr) {
        return -1;
    }
    // The tick rides in opaque as an integer for PreSavePacketTick to read back; decodeList
    // packets get 0, and whatever opaque the copy carried is overwritten.
    copy->opaque = reinterpret_cast<void*>(static_cast<intptr_t>(tick));
    {
        std::lock_guard lock(list.lock);
        list.packets.push_back(copy);
    }
    list.cond.notify_all();  // no system call while nobody waits
    return 0;
}

AVPacket* Pop(AVPktList& list) {
    AVPacket* p = nullptr;
    {
        std::lock_guard lock(list.lock);
        if (list.packets.empty()) {
            return nullptr;
        }
        p = list.packets.front();
        list.packets.pop_front();
    }
    list.cond.notify_all();  // a file reader may wait for room
    return p;
}

void Clear(AVPktList& list) {
    {
        std::lock_guard lock(list.lock);
        for (AVPacket* p : list.packets) {
            FreeAVPkt(p);
        }
        list.packets.clear();
        // Bumped under the same lock as the clear, so a serial taken at a pop matches a single
        // flush.
        ++list.nSerial;
    }
    list.cond.notify_all();
}

int Count(AVPktList& list) {
    std::lock_guard lock(list.lock);
    return static_cast<int>(list.packets.size());
}

// The decoder rests while paused unless a step is pending and its seek has been served.
bool DecoderPaused(const FFMpegContext* ctx) {
    return ctx->bPaused.load() && (!ctx->bStepPending.load() || ctx->bSeekPending.load());
}

// The reader rests while paused unless a step or seek is pending.
bool ReaderPaused(const FFMpegContext* ctx) {
    return ctx->bPaused.load() && !ctx->bStepPending.load() && !ctx->bSeekPending.load();
}
}  // namespace

int PushAVPktList(FFMpegContext* ctx, const AVPacket* pkt) {
    return Push(ctx->decodeList, pkt);
}
AVPacket* PopAVPktList(FFMpegContext* ctx) {
    return Pop(ctx->decodeList);
}

AVPacket* PopAVPktListWait(FFMpegContext* ctx, uint64_t* serial) {
    AVPktList& list = ctx->decodeList;
    AVPacket* p = nullptr;
    bool room = false;
    {
        std::unique_lock lock(list.lock);
        // Finished but not yet drained also wakes the wait with an empty list, so the decoder gets
        // nullptr and can drain itself.
        list.cond.wait(lock, [&] {
            return !list.packets.empty() || !ctx->bRun.load() || DecoderPaused(ctx) ||
                   (ctx->bFinished.load() && !ctx->bDrained.load());
        });
        // When paused or stopped, a queued packet is left in place and nullptr is returned.
        if (list.packets.empty() || !ctx->bRun.load() || DecoderPaused(ctx)) {
            return nullptr;
        }
        p = list.packets.front();
        list.packets.pop_front();
        if (serial != nullptr) {
            *serial = list.nSerial;
        }
        // nRoomAt is 0 or more only while FFMpegWaitQueueBelow waits; with a limit of 8, a pop
        // leaving 8 packets wakes the reader, and one leaving 9 does not.
        room = list.nRoomAt >= 0 && static_cast<int>(list.packets.size()) <= list.nRoomAt;
    }
    if (room) {
        list.cond.notify_all();
    }
    return p;
}

void ClearAVPktList(FFMpegContext* ctx) {
    Clear(ctx->decodeList);
}
int GetAVPktListElmCount(FFMpegContext* ctx) {
    return Count(ctx->decodeList);
}
int PushPreSaveAVPktList(FFMpegContext* ctx, const AVPacket* pkt, int64_t tick) {
    return Push(ctx->preSaveList, pkt, tick);
}

int64_t PreSavePacketTick(const AVPacket* pkt) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(pkt->opaque));
}
AVPacket* PopPreSaveAVPktList(FFMpegContext* ctx) {
    return Pop(ctx->preSaveList);
}
void DropPreSaveBefore(FFMpegContext* ctx, int64_t tick) {
    std::lock_guard lock(ctx->preSaveList.lock);
    auto& packets = ctx->preSaveList.packets;
    // Stops at the first packet whose tick is not older, so it drops only a leading run of older
    // packets.
    while (!packets.empty() && PreSavePacketTick(packets.front()) < tick) {
        FreeAVPkt(packets.front());
        packets.pop_front();
    }
}
void ClearPreSaveAVPktList(FFMpegContext* ctx) {
    Clear(ctx->preSaveList);
}
int GetPreSaveAVPktListElmCount(FFMpegContext* ctx) {
    return Count(ctx->preSaveList);
}

void FFMpegWake(FFMpegContext* ctx) {
    // Taking the lock orders the state change before any waiter's next look at it.
    { std::lock_guard lock(ctx->decodeList.lock); }
    ctx->decodeList.cond.notify_all();
}

// The reader and the decoder rest under different rules; only the decoder flags bDecoderResting,
// and only while it really blocks. The result is false once the context stops running.
bool FFMpegWaitWhilePaused(FFMpegContext* ctx, bool reader) {
    std::unique_lock lock(ctx->decodeList.lock);
    const auto go = [&] { return !ctx->bRun.load() || !(reader ? ReaderPaused(ctx) : DecoderPaused(ctx)); };
    if (!reader && !go()) {
        ctx->bDecoderResting = 1;
        ctx->decodeList.cond.wait(lock, go);
        ctx->bDecoderResting = 0;
    } else {
        ctx->decodeList.cond.wait(lock, go);
    }
    return ctx->bRun.load() != 0;
}

void FFMpegWaitQueueBelow(FFMpegContext* ctx, int limit) {
    AVPktList& list = ctx->decodeList;
    std::unique_lock lock(list.lock);
    // Published under the lock, so PopAVPktListWait knows which queue size to wake this reader at;
    // a pending seek also ends the wait, and -1 then turns that wake off again.
    list.nRoomAt = limit;
    list.cond.wait(lock, [&] {
        return static_cast<int>(list.packets.size()) <= limit || !ctx->bRun.load() ||
               ctx->bSeekPending.load();
    });
    list.nRoomAt = -1;
}
