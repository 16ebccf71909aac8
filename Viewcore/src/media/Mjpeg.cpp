/*
 * Converts Motion JPEG from RFC 2435 payloads to complete JPEG files. Fragments of a frame are
 * joined in a pending packet that keeps the first fragment's payload header and drops the later
 * ones'. When the next frame starts, RtpJpegToJpeg rebuilds the joined payload into a JPEG, which
 * is queued on the context. A P2P device's frames are rewritten into a payload with inline tables,
 * so the same rebuild reads them.
 */
#include "media/Mjpeg.h"

#include <algorithm>
#include <cstring>

#include "media/FFMpegContext.h"

namespace {
// RFC 2435 appendix A: the example tables in zig-zag order, scaled by the Q factor.
constexpr uint8_t kLumaQuant[64] = {16, 11, 12,  14,  12,  10, 16, 14,  13,  14,  18,  17,  16, 19,  24,  40,
                                    26, 24, 22,  22,  24,  49, 35, 37,  29,  40,  58,  51,  61, 60,  57,  51,
                                    56, 55, 64,  72,  92,  78, 64, 68,  87,  69,  55,  56,  80, 109, 81,  87,
                                    95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
constexpr uint8_t kChromaQuant[64] = {17, 18, 18, 24, 21, 24, 47, 26, 26, 47, 99, 66, 56, 66, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The standard Huffman tables (JPEG annex K.3), which RFC 2435 payloads imply.
constexpr uint8_t kLumDcBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kChmDcBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kDcVals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t kLumAcBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kLumAcVals[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
    0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
    0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
    0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
    0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
    0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
    0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
    0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kChmAcBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kChmAcVals[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
    0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
    0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
    0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
    0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
    0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

constexpr int kP2PJpegHeader = 613;

// Q 50 keeps the tables, Q 25 doubles them (scale 200) and Q 75 halves them (scale 50). Q below 1
// is treated as 1 and Q above 99 as 99, and each entry is rounded and kept within 1 to 255.
void MakeTables(int q, uint8_t* luma, uint8_t* chroma) {
    const int factor = std::clamp(q, 1, 99);
    const int scale = q < 50 ? 5000 / factor : 200 - factor * 2;
    for (int i = 0; i < 64; ++i) {
        luma[i] = static_cast<uint8_t>(std::clamp((kLumaQuant[i] * scale + 50) / 100, 1, 255));
        chroma[i] = static_cast<uint8_t>(std::clamp((kChromaQuant[i] * scale + 50) / 100, 1, 255));
    }
}

void Put16(std::vector<uint8_t>& out, int v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The length 67 counts its own two bytes, the table id byte and the 64 entries.
void PutDqt(std::vector<uint8_t>& out, const uint8_t* table, int id) {
    out.insert(out.end(), {0xFF, 0xDB});
    Put16(out, 67);
    out.push_back(static_cast<uint8_t>(id));
    out.insert(out.end(), table, table + 64);
}

// The length counts its own two bytes, the class-and-id byte, the 16 code-length counts and the
// values.
void PutDht(std::vector<uint8_t>& out, const uint8_t* bits, const uint8_t* vals, int nVals, int cls, int id) {
    out.insert(out.end(), {0xFF, 0xC4});
    Put16(out, 3 + 16 + nVals);
    out.push_back(static_cast<uint8_t>((cls << 4) | id));
    out.insert(out.end(), bits, bits + 16);
    out.insert(out.end(), vals, vals + nVals);
}

// A 24-bit big-endian value from bytes 1 to 3 of the payload header; MjpegFrameAssemble treats
// zero as the first fragment of a frame.
int Offset24(const uint8_t* d) {
    return (d[1] << 16) | (d[2] << 8) | d[3];
}
}  // namespace

bool MjpegIsWholeJpeg(const uint8_t* data, size_t size) {
    return data != nullptr && size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

int MjpegFragmentHeaderLen(const uint8_t* data, int size) {
    return size > 4 && data[4] >= 64 && data[4] <= 127 ? 12 : 8;
}

int MjpegFrameAppend(const AVPacket* pkt, AVPacket* assembled, int headerLen) {
    if (pkt->size <= headerLen) {
        return 0;
    }
    const int add = pkt->size - headerLen;
    if (av_grow_packet(assembled, add) < 0) {
        return -1;
    }
    std::memcpy(assembled->data + assembled->size - add, pkt->data + headerLen, static_cast<size_t>(add));
    return 0;
}

namespace {
// Queues a finished frame as a complete JPEG.
void QueueAssembled(FFMpegContext* ctx, AVPacket* frame) {
    // While decoding is off, the joined frame is dropped.
    if (!ctx->bDecodeEnable.load()) {
        return;
    }
    const std::vector<uint8_t> jpeg = RtpJpegToJpeg(frame->data, static_cast<size_t>(frame->size));
    if (jpeg.empty()) {
        return;
    }
    AVPacket* whole = av_packet_alloc();
    if (whole != nullptr && av_new_packet(whole, static_cast<int>(jpeg.size())) == 0) {
        std::memcpy(whole->data, jpeg.data(), jpeg.size());
        av_packet_copy_props(whole, frame);
        whole->stream_index = frame->stream_index;
        whole->flags |= AV_PKT_FLAG_KEY;
        PushAVPktList(ctx, whole);
    }
    av_packet_free(&whole);
}
}  // namespace

int MjpegFrameAssemble(FFMpegContext* ctx, const AVPacket* pkt, AVPacket** assembled) {
    if (ctx->nVideoCodecId != AV_CODEC_ID_MJPEG || pkt->size <= 0) {
        return 0;
    }
    if (MjpegIsWholeJpeg(pkt->data, static_cast<size_t>(pkt->size))) {
        if (ctx->bDecodeEnable.load()) {
            PushAVPktList(ctx, pkt);
        }
        return 1;
    }
    if (pkt->size < 8) {
        return 0;
    }
    int done = 0;
    // The first fragment of a frame completes the pending frame, which is queued and freed. It
    // then starts a new pending frame with its whole payload header kept, so RtpJpegToJpeg can
    // read type, Q, size and tables from it.
    if (Offset24(pkt->data) == 0) {
        if (*assembled != nullptr) {
            QueueAssembled(ctx, *assembled);
            FreeAVPkt(*assembled);
            *assembled = nullptr;
            done = 1;
        }
        *assembled = CopyAVPkt(pkt);
        return done;
    }
    // Later fragments lose their headers and extend the pending frame, which takes on the latest
    // fragment's stamps and flags. Fragments that arrive with no pending frame are dropped, and a
    // frame is queued only when the next one starts.
    if (*assembled != nullptr) {
        MjpegFrameAppend(pkt, *assembled, MjpegFragmentHeaderLen(pkt->data, pkt->size));
        av_packet_copy_props(*assembled, pkt);
        (*assembled)->stream_index = pkt->stream_index;
        (*assembled)->flags = pkt->flags;
    }
    return 0;
}

int MjpegHeaderToRtpJpeg(FFMpegContext* /*ctx*/, AVPacket* pkt, AVPacket* /*scratch*/) {
    const uint8_t* d = pkt->data;
    const int size = pkt->size;
    uint8_t tables[128] = {};
    int tableBytes = 0;
    int width8 = 0;
    int height8 = 0;
    bool sofFound = false;
    // Looks for quantization tables and the baseline frame header, stopping once both are found. A
    // DQT table follows the marker, the length and the id byte at i + 5, and a length of 132 or
    // more carries a second table after the next id byte, at i + 70.
    for (int i = 20; i + 1 < size && i <= 604 && !(sofFound && tableBytes >= 128);) {
        if (d[i] == 0xFF && d[i + 1] == 0xDB && tableBytes < 128) {
            if (i + 5 + 64 <= size) {
                std::memcpy(tables + tableBytes, d + i + 5, 64);
                tableBytes += 64;
                const int len = i + 3 < size ? (d[i + 2] << 8) | d[i + 3] : 0;
                if (len >= 132 && tableBytes < 128 && i + 70 + 64 <= size) {
                    std::memcpy(tables + tableBytes, d + i + 70, 64);
                    tableBytes += 64;
                }
            }
            i = std::max(i + 1, 574);
            continue;
        }
        if (d[i] == 0xFF && d[i + 1] == 0xC0 && i + 8 < size) {
            // Height and width follow the marker, the length and the precision byte, and are kept
            // in units of 8 pixels.
            height8 = ((d[i + 5] << 8) | d[i + 6]) / 8;
            width8 = ((d[i + 7] << 8) | d[i + 8]) / 8;
            sofFound = true;
        }
        ++i;
    }
    // With only one table found, chroma reuses luma's table.
    if (tableBytes == 64) {
        std::memcpy(tables + 64, tables, 64);
    }
    int interval = 0;
    for (int i = 593; i + 5 < size && i <= 604; ++i) {
        if (d[i] == 0xFF && d[i + 1] == 0xDD) {
            // The interval follows the DRI marker and its length. If none is found it stays 0, and
            // the rebuild then writes no DRI.
            interval = (d[i + 4] << 8) | d[i + 5];
            break;
        }
    }
    const int dataLen = size > kP2PJpegHeader ? size - kP2PJpegHeader : 0;
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(dataLen) + 144);
    // The payload header built here is type 65 (type 1 plus a restart header), Q 255 (tables
    // inline) and the size in 8-pixel units, followed by the restart header and a table header of
    // length 128 with both tables, 144 bytes in all. RtpJpegToJpeg reads the interval back from
    // bytes 8 and 9 and the tables from byte 16.
    out.insert(out.end(), {0, 0, 0, 0, 65, 255, static_cast<uint8_t>(width8), static_cast<uint8_t>(height8)});
    out.insert(out.end(), {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval), 0xFF, 0xFF});
    out.insert(out.end(), {0, 0, 0, 128});
    out.insert(out.end(), tables, tables + 128);
    if (dataLen > 0) {
        out.insert(out.end(), d + kP2PJpegHeader, d + size);
    }
    if (out.size() > static_cast<size_t>(size)) {
        if (av_grow_packet(pkt, static_cast<int>(out.size()) - size) < 0) {
            return 1;
        }
    } else {
        av_shrink_packet(pkt, static_cast<int>(out.size()));
    }
    std::memcpy(pkt->data, out.data(), out.size());
    return 1;
}

std::vector<uint8_t> RtpJpegToJpeg(const uint8_t* p, size_t size) {
    if (p == nullptr || size < 8) {
        return {};
    }
    // Only types 0 and 1 pass, with or without 64 added for a restart header; width and height
    // come in 8-pixel units.
    const int type = p[4];
    const int q = p[5];
    const int width = p[6] * 8;
    const int height = p[7] * 8;
    if (width == 0 || height == 0 || (type & 63) > 1) {
        return {};
    }
    size_t pos = 8;
    int dri = 0;
    if (type >= 64) {
        if (size < pos + 4) {
            return {};
        }
        dri = (p[pos] << 8) | p[pos + 1];
        pos += 4;
    }
    uint8_t luma[64];
    uint8_t chroma[64];
    // Q of 128 or more means the tables follow in the payload after a four-byte header. Only 8-bit
    // precision is taken, a length below 64 or running past the end is rejected, and a single
    // table serves both luma and chroma.
    if (q >= 128) {
        if (size < pos + 4) {
            return {};
        }
        const int precision = p[pos + 1];
        const size_t len = static_cast<size_t>((p[pos + 2] << 8) | p[pos + 3]);
        pos += 4;
        if (precision != 0 || len < 64 || size < pos + len) {
            return {};
        }
        std::memcpy(luma, p + pos, 64);
        std::memcpy(chroma, p + pos + (len >= 128 ? 64 : 0), 64);
        pos += len;
    } else {
        MakeTables(q, luma, chroma);
    }
    if (pos >= size) {
        return {};
    }

    std::vector<uint8_t> out;
    // With DRI, the markers before the scan take 611 bytes, so 700 spare bytes avoid regrowing.
    out.reserve(size - pos + 700);
    out.insert(out.end(), {0xFF, 0xD8});
    PutDqt(out, luma, 0);
    PutDqt(out, chroma, 1);
    if (dri != 0) {
        out.insert(out.end(), {0xFF, 0xDD});
        Put16(out, 4);
        Put16(out, dri);
    }
    out.insert(out.end(), {0xFF, 0xC0});
    Put16(out, 17);
    out.push_back(8);
    Put16(out, height);
    Put16(out, width);
    out.push_back(3);
    // Luma is sampled 2x1 for type 0 and 2x2 for type 1 against chroma's 1x1, with quantization
    // table 0 for luma and table 1 for both chroma components.
    out.insert(out.end(), {1, static_cast<uint8_t>((type & 63) == 0 ? 0x21 : 0x22), 0});
    out.insert(out.end(), {2, 0x11, 1});
    out.insert(out.end(), {3, 0x11, 1});
    // The DC tables are class 0 and the AC tables class 1, with id 0 for luma and id 1 for chroma.
    PutDht(out, kLumDcBits, kDcVals, 12, 0, 0);
    PutDht(out, kLumAcBits, kLumAcVals, 162, 1, 0);
    PutDht(out, kChmDcBits, kDcVals, 12, 0, 1);
    PutDht(out, kChmAcBits, kChmAcVals, 162, 1, 1);
    out.insert(out.end(), {0xFF, 0xDA});
    Put16(out, 12);
    out.push_back(3);
    // Luma uses Huffman tables 0 and chroma uses tables 1, and the scan covers coefficients 0 to
    // 63 in one pass.
    out.insert(out.end(), {1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
    out.insert(out.end(), p + pos, p + size);
    // EOI is added only when the scan data does not already end with FF D9.
    if (out.size() < 2 || out[out.size() - 2] != 0xFF || out.back() != 0xD9) {
        out.insert(out.end(), {0xFF, 0xD9});
    }
    return out;
}
