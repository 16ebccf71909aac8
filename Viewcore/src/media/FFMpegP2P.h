#pragma once

// The P2P media path: codec sniffing, frame classification, G.711 expansion, and the reader and
// decoder threads of a P2P source.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstddef>
#include <cstdint>

struct FFMpegContext;

// Header codec value to decoder: unknown video values are H.264; unknown audio values
// AV_CODEC_ID_NONE (no sound).
AVCodecID P2PVideoCodecFromValue(int value);
AVCodecID P2PAudioCodecFromValue(int value);

// Duration in samples of one received audio block: its byte count for G.711, 0 (the codec's frame
// size decides) otherwise.
int64_t P2PAudioBlockSamples(int codecValue, int bytes);

// 1 key frame, 0 not. H.264 and HEVC frames by their first slice unit; any other value is a key frame.
int P2PFrameIsKey(int codecValue, const uint8_t* data, size_t size);

// A device JPEG frame carries the quantisation table and SOF0 inside its 613-byte header
// and has scan data after it.
bool P2PJpegHasSegments(const uint8_t* data, size_t size);

// ITU-T G.711 expansion of one byte.
int16_t P2PUlawToLinear(uint8_t v);
int16_t P2PAlawToLinear(uint8_t v);

// Steps of FFMpegContextCreateP2P.
AVCodecID CheckVideoType(FFMpegContext* ctx);
AVCodecID CheckAudioType(FFMpegContext* ctx);
// Decodes one packet with the context's video decoder; 0 and the size stored when a picture came out.
int DecodeP2PVideoSize(FFMpegContext* ctx, AVPacket* pkt);

// Builds a packet from a received video frame: key flag by codec value, JPEG rewritten.
// NULL when the frame is dropped.
AVPacket* P2PMakeVideoPacket(FFMpegContext* ctx, int codecValue, const uint8_t* data, int size);

void thread_ReceiveVideo(FFMpegContext* ctx);
void DecodeForP2P(FFMpegContext* ctx);
