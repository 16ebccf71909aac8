#pragma once

// Opens a clip as the AVI writer's source, setting the context's streams, codec ids and picture
// size as an opened stream would. False when the clip cannot be read, has no video or, when
// sound is asked for, no sound. Test thread only.

#include <functional>
#include <mutex>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/FFMpegContext.h"

inline bool OpenWriterSource(FFMpegContext& ctx, const std::string& path, bool withAudio = false) {
    if (avformat_open_input(&ctx.pFormatCtx, path.c_str(), nullptr, nullptr) != 0)
        return false;
    avformat_find_stream_info(ctx.pFormatCtx, nullptr);
    ctx.nVideoStreamIndex = av_find_best_stream(ctx.pFormatCtx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (ctx.nVideoStreamIndex < 0)
        return false;
    const AVCodecParameters* par = ctx.pFormatCtx->streams[ctx.nVideoStreamIndex]->codecpar;
    ctx.nVideoCodecId = par->codec_id;
    ctx.nWidth = par->width;
    ctx.nHeight = par->height;
    if (withAudio) {
        ctx.nAudioStreamIndex = av_find_best_stream(ctx.pFormatCtx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (ctx.nAudioStreamIndex < 0)
            return false;
        ctx.nAudioCodecId = ctx.pFormatCtx->streams[ctx.nAudioStreamIndex]->codecpar->codec_id;
    }
    return true;
}

// Writes the source's packets that keep lets through (keep may restamp them) into the recording
// started on ctx, up to the source's end.
inline void WriteSourcePackets(FFMpegContext& ctx, const std::function<bool(AVPacket*)>& keep) {
    AVPacket* pkt = av_packet_alloc();
    for (; av_read_frame(ctx.pFormatCtx, pkt) >= 0; av_packet_unref(pkt)) {
        if (keep(pkt)) {
            std::lock_guard lock(ctx.recordMutex);
            FFMpegWriteRecordPacket(&ctx, pkt);
        }
    }
    av_packet_free(&pkt);
}
