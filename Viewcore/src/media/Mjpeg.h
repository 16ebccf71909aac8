#pragma once

// Motion JPEG over RFC 2435 payloads: fragment reassembly, the rewrite of a P2P device's JPEG
// frames, and the rebuild of a complete JPEG from a payload.

extern "C" {
#include <libavcodec/packet.h>
}

#include <cstddef>
#include <cstdint>
#include <vector>

struct FFMpegContext;

// True when the payload is already a complete JPEG (starts with FF D8).
bool MjpegIsWholeJpeg(const uint8_t* data, size_t size);

// Feeds one packet to the reassembly. Whole JPEGs pass through. Returns 1 when the packet
// completed the previous frame (queued and, while recording, written), else 0. *assembled is the
// pending frame, owned by the caller's reader loop (free it with FreeAVPkt at the end).
int MjpegFrameAssemble(FFMpegContext* ctx, const AVPacket* pkt, AVPacket** assembled);
// Appends the payload after its first headerLen bytes; 0, or -1 when out of memory.
int MjpegFrameAppend(const AVPacket* pkt, AVPacket* assembled, int headerLen);
// Header length of a non-first fragment: 12 with a restart marker header, else 8.
int MjpegFragmentHeaderLen(const uint8_t* data, int size);

// Rewrites a P2P device's JPEG frame (613-byte header) in place into the RFC 2435 form; 1.
// scratch is used as working space.
int MjpegHeaderToRtpJpeg(FFMpegContext* ctx, AVPacket* pkt, AVPacket* scratch);

// Builds a complete JPEG (SOI, DQT, SOF0, DHT, optional DRI, SOS, scan data, EOI) from an
// RFC 2435 payload. Empty on malformed input.
std::vector<uint8_t> RtpJpegToJpeg(const uint8_t* payload, size_t size);
