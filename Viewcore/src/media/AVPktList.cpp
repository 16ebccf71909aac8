#include "media/FFMpegContext.h"

#include <cstring>

AVPacket* CopyAVPkt(const AVPacket* pkt) {
    AVPacket* copy = av_packet_alloc();
    if (copy == nullptr) {
        return nullptr;
    }
    if (pkt->buf != nullptr) {
        // A counted buffer (with its zeroed padding) is shared read-only instead of copied.
        if (av_packet_ref(copy, pkt) < 0) {
            av_packet_free(&copy);
        }
        return copy;
    }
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
int Push(AVPktList& list, const AVPacket* pkt) {
    AVPacket* copy = CopyAVPkt(pkt);
    if (copy == nullptr) {
        return -1;
    }
    std::lock_guard lock(list.lock);
    list.packets.push_back(copy);
    return 0;
}

AVPacket* Pop(AVPktList& list) {
    std::lock_guard lock(list.lock);
    if (list.packets.empty()) {
        return nullptr;
    }
    AVPacket* p = list.packets.front();
    list.packets.pop_front();
    return p;
}

void Clear(AVPktList& list) {
    std::lock_guard lock(list.lock);
    for (AVPacket* p : list.packets) {
        FreeAVPkt(p);
    }
    list.packets.clear();
}

int Count(AVPktList& list) {
    std::lock_guard lock(list.lock);
    return static_cast<int>(list.packets.size());
}
}  // namespace

int PushAVPktList(FFMpegContext* ctx, const AVPacket* pkt) {
    return Push(ctx->decodeList, pkt);
}
AVPacket* PopAVPktList(FFMpegContext* ctx) {
    return Pop(ctx->decodeList);
}
void ClearAVPktList(FFMpegContext* ctx) {
    Clear(ctx->decodeList);
}
int GetAVPktListElmCount(FFMpegContext* ctx) {
    return Count(ctx->decodeList);
}
int PushPreSaveAVPktList(FFMpegContext* ctx, const AVPacket* pkt) {
    return Push(ctx->preSaveList, pkt);
}
AVPacket* PopPreSaveAVPktList(FFMpegContext* ctx) {
    return Pop(ctx->preSaveList);
}
void ClearPreSaveAVPktList(FFMpegContext* ctx) {
    Clear(ctx->preSaveList);
}
int GetPreSaveAVPktListElmCount(FFMpegContext* ctx) {
    return Count(ctx->preSaveList);
}
