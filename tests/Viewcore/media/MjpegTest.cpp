/*
 * Exercises the MJPEG helpers that convert between RTP JPEG payloads (RFC 2435) and whole JPEG
 * frames. libavcodec encodes a test picture with its standard Huffman tables, and ToRtpJpeg strips
 * that JPEG into a type-1 payload with its tables in-band. A rebuilt JPEG is judged by decoding it
 * and the original to raw planes and comparing the bytes. Further cases cover Q-factor tables,
 * malformed payloads, fragment header lengths, reassembly of fragments into the context's packet
 * queue, and conversion of a device frame that holds one table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/FFMpegContext.h"
#include "media/Mjpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace {
using Bytes = std::vector<uint8_t>;

// A 4:2:0 JPEG from libavcodec with the standard Huffman tables, as a camera sends it.
Bytes EncodeJpeg(int w, int h) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->width = w;
    enc->height = h;
    enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
    enc->time_base = {1, 25};
    // A fixed quantizer of 3 (global_quality in lambda units) keeps the output size the same from
    // run to run.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 3;
    // The standard Huffman tables are required because an RFC 2435 payload carries no Huffman
    // tables, so the rebuilder can only assume these.
    av_opt_set(enc->priv_data, "huffman", "default", 0);
    EXPECT_EQ(0, avcodec_open2(enc, codec, nullptr));
    AVFrame* f = av_frame_alloc();
    f->format = enc->pix_fmt;
    f->width = w;
    f->height = h;
    av_frame_get_buffer(f, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>((x * 3 + y * 5) & 0xFF);
        }
    }
    for (int p = 1; p < 3; ++p) {
        for (int y = 0; y < h / 2; ++y) {
            // The chroma rows change down the picture so that the U and V planes are not flat and
            // the comparison checks them too.
            std::memset(f->data[p] + y * f->linesize[p], p == 1 ? 90 + y : 200 - y,
                        static_cast<size_t>(w / 2));
        }
    }
    f->quality = enc->global_quality;
    AVPacket* pkt = av_packet_alloc();
    avcodec_send_frame(enc, f);
    // Sending a null frame flushes the encoder, so its single packet can be received at once.
    avcodec_send_frame(enc, nullptr);
    Bytes out;
    // If the encoder fails, the result is empty, and the callers assert that it is not.
    if (avcodec_receive_packet(enc, pkt) == 0) {
        out.assign(pkt->data, pkt->data + pkt->size);
    }
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&enc);
    return out;
}

// The RFC 2435 payload of a baseline 4:2:0 JPEG: type 1, Q 255 with its tables in-band.
Bytes ToRtpJpeg(const Bytes& jpeg) {
    Bytes tables;
    int w = 0;
    int h = 0;
    size_t i = 2;
    size_t scan = 0;
    // The scan starts at 2 to skip SOI. Each segment is a 2-byte marker plus a length that counts
    // itself. The loop stops once the SOS header has been passed.
    while (i + 4 <= jpeg.size() && scan == 0) {
        const uint8_t marker = jpeg[i + 1];
        const size_t len = static_cast<size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (marker == 0xDB) {
            // Each 8-bit table is a precision/id byte followed by 64 entries, and only the entries
            // are kept. A DQT of length 132 holds two tables: t runs from i+4 to i+69 and ends at
            // i+134, its last byte.
            for (size_t t = i + 4; t + 65 <= i + 2 + len; t += 65) {
                tables.insert(tables.end(), jpeg.begin() + static_cast<long>(t) + 1,
                              jpeg.begin() + static_cast<long>(t) + 65);
            }
        } else if (marker == 0xC0) {
            // SOF0 holds precision at i+4, height at i+5..6 and width at i+7..8.
            h = jpeg[i + 5] << 8 | jpeg[i + 6];
            w = jpeg[i + 7] << 8 | jpeg[i + 8];
        } else if (marker == 0xDA) {
            // This is where the entropy-coded data begins. Everything from here to the end, EOI
            // included, becomes the payload body.
            scan = i + 2 + len;
        }
        i += 2 + len;
    }
    // The 8-byte main header (offset 0, type 1, Q 255, size in 8-pixel units) is followed by the
    // table header. Its one-byte length assumes at most 255 table bytes, which is 128 for two
    // tables.
    Bytes p = {0,
               0,
               0,
               0,
               1,
               255,
               static_cast<uint8_t>(w / 8),
               static_cast<uint8_t>(h / 8),
               0,
               0,
               0,
               static_cast<uint8_t>(tables.size())};
    p.insert(p.end(), tables.begin(), tables.end());
    p.insert(p.end(), jpeg.begin() + static_cast<long>(scan), jpeg.end());
    return p;
}

// Decodes a JPEG to its Y, U and V planes.
Bytes Decode(const Bytes& jpeg) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    av_new_packet(pkt, static_cast<int>(jpeg.size()));
    std::memcpy(pkt->data, jpeg.data(), jpeg.size());
    AVFrame* f = av_frame_alloc();
    Bytes out;
    if (avcodec_send_packet(dec, pkt) == 0 && avcodec_receive_frame(dec, f) == 0) {
        for (int p = 0; p < 3; ++p) {
            // In 4:2:0 the U and V planes are half size in each direction. Copying only pw bytes
            // per row drops the linesize padding.
            const int pw = p ? f->width / 2 : f->width;
            const int ph = p ? f->height / 2 : f->height;
            for (int y = 0; y < ph; ++y) {
                out.insert(out.end(), f->data[p] + y * f->linesize[p], f->data[p] + y * f->linesize[p] + pw);
            }
        }
    }
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    return out;
}

// The returned packet owns a copy of b, and the caller frees it.
AVPacket* Packet(const Bytes& b) {
    AVPacket* p = av_packet_alloc();
    av_new_packet(p, static_cast<int>(b.size()));
    std::memcpy(p->data, b.data(), b.size());
    return p;
}

TEST(RtpJpeg, RebuiltJpegDecodesToTheSamePicture) {
    const Bytes jpeg = EncodeJpeg(320, 240);
    ASSERT_FALSE(jpeg.empty());
    const Bytes rebuilt = RtpJpegToJpeg(ToRtpJpeg(jpeg).data(), ToRtpJpeg(jpeg).size());
    ASSERT_TRUE(MjpegIsWholeJpeg(rebuilt.data(), rebuilt.size()));
    const Bytes want = Decode(jpeg);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(want, Decode(rebuilt));
}

TEST(RtpJpeg, QFactorTablesAndMalformedPayloads) {
    Bytes p = ToRtpJpeg(EncodeJpeg(64, 48));
    // Q 50 instead of in-band tables: the table header and tables go, the scan stays.
    Bytes q50 = {0, 0, 0, 0, 1, 50, 8, 6};
    // The 12 skipped header bytes plus 128 table bytes leave only the scan, after a header saying
    // width 64 and height 48.
    q50.insert(q50.end(), p.begin() + 12 + 128, p.end());
    const Bytes j = RtpJpegToJpeg(q50.data(), q50.size());
    ASSERT_GT(j.size(), 4u);
    // Q 50 reproduces the example tables: first luma entry 16, first chroma entry 17.
    EXPECT_EQ(16, j[2 + 5]);
    EXPECT_EQ(17, j[2 + 69 + 5]);
    struct Bad {
        const char* why;
        Bytes b;
    };
    const Bad bad[] = {{"short", {0, 0, 0}},
                       {"zero size", {0, 0, 0, 0, 1, 50, 0, 6, 1}},
                       {"unknown type", {0, 0, 0, 0, 5, 50, 8, 6, 1}},
                       {"tables cut", {0, 0, 0, 0, 1, 255, 8, 6, 0, 0, 0, 128, 1, 2}},
                       {"no scan", {0, 0, 0, 0, 1, 50, 8, 6}}};
    for (const Bad& b : bad) {
        EXPECT_TRUE(RtpJpegToJpeg(b.b.data(), b.b.size()).empty()) << b.why;
    }
}

TEST(RtpJpeg, FragmentHeaderLength) {
    struct Case {
        uint8_t type;
        int size;
        int expected;
    };
    for (const Case& c : {Case{70, 200, 12}, Case{1, 200, 8}, Case{64, 200, 12}, Case{127, 200, 12},
                          Case{128, 200, 8}, Case{70, 4, 8}}) {
        // The fragment offset is 100, not 0, so no quantization table header is counted. Only
        // types 64 to 127 add the 4-byte restart header, and with size 4 the buffer is too short
        // for it.
        const uint8_t d[8] = {0, 0, 0, 100, c.type, 255, 40, 30};
        EXPECT_EQ(c.expected, MjpegFragmentHeaderLen(d, c.size)) << int(c.type);
    }
}

TEST(RtpJpeg, FragmentsAreQueuedAsOneJpegWhenTheNextFrameBegins) {
    FFMpegContext ctx;
    ctx.nVideoCodecId = AV_CODEC_ID_MJPEG;
    ctx.bDecodeEnable = 1;
    const Bytes jpeg = EncodeJpeg(160, 120);
    const Bytes payload = ToRtpJpeg(jpeg);
    // Split after the first 300 bytes: the second fragment repeats the 8-byte main header.
    Bytes first(payload.begin(), payload.begin() + 300);
    // The offset is 0x012C minus 12 = 288. It counts the JPEG data after the first fragment's main
    // header and table header. 20 and 15 mean 160 x 120.
    Bytes second = {0, 0, 0x01, 0x2C - 12, 1, 255, 20, 15};
    second.insert(second.end(), payload.begin() + 300, payload.end());
    AVPacket* assembled = nullptr;
    for (const Bytes* b : {&first, &second}) {
        AVPacket* p = Packet(*b);
        EXPECT_EQ(0, MjpegFrameAssemble(&ctx, p, &assembled));
        av_packet_free(&p);
    }
    EXPECT_EQ(0, GetAVPktListElmCount(&ctx));
    AVPacket* next = Packet(first);
    // A fragment at offset 0 starts the next frame, which completes the previous one and queues
    // it, so 1 is returned.
    EXPECT_EQ(1, MjpegFrameAssemble(&ctx, next, &assembled));
    av_packet_free(&next);
    ASSERT_EQ(1, GetAVPktListElmCount(&ctx));
    AVPacket* q = PopAVPktList(&ctx);
    EXPECT_EQ(Decode(jpeg), Decode(Bytes(q->data, q->data + q->size)));
    FreeAVPkt(q);
    // The assembled packet still holds the frame that `next` began.
    FreeAVPkt(assembled);

    // A whole JPEG passes straight through.
    AVPacket* whole = Packet(jpeg);
    EXPECT_EQ(1, MjpegFrameAssemble(&ctx, whole, &assembled));
    av_packet_free(&whole);
    EXPECT_EQ(1, GetAVPktListElmCount(&ctx));
    ClearAVPktList(&ctx);
}

TEST(RtpJpeg, DeviceFrameWithOneTableGetsItTwice) {
    // The test puts DQT at byte 20, SOF at 580, DRI at 595 and scan data at 613. The conversion is
    // expected to copy the scan bytes from 613.
    Bytes frame(613 + 50, 0);
    frame[20] = 0xFF;
    frame[21] = 0xDB;
    frame[22] = 0;
    frame[23] = 67;  // one table
    for (int i = 0; i < 64; ++i) {
        frame[25 + i] = static_cast<uint8_t>(i + 1);
    }
    const uint8_t sof[] = {0xFF, 0xC0, 0, 17, 8, 0, 240, 1, 64};  // 240 x 320
    std::memcpy(&frame[580], sof, sizeof sof);
    const uint8_t dri[] = {0xFF, 0xDD, 0, 4, 0, 16};
    std::memcpy(&frame[595], dri, sizeof dri);
    for (int i = 0; i < 50; ++i) {
        frame[613 + i] = static_cast<uint8_t>(0x80 + i);
    }
    AVPacket* p = Packet(frame);
    AVPacket* scratch = av_packet_alloc();
    // The frame is converted in place in p, with no context.
    EXPECT_EQ(1, MjpegHeaderToRtpJpeg(nullptr, p, scratch));
    ASSERT_EQ(50 + 144, p->size);
    const Bytes head(p->data, p->data + 16);
    // Type 65 is type 1 with restart markers. The restart header holds an interval of 16 followed
    // by 0xFFFF. The table header gives a length of 128.
    EXPECT_EQ((Bytes{0, 0, 0, 0, 65, 255, 40, 30, 0, 16, 0xFF, 0xFF, 0, 0, 0, 128}), head);
    EXPECT_EQ(0, std::memcmp(p->data + 16, frame.data() + 25, 64));
    // The frame's single table is written twice, once for luma and once for chroma.
    EXPECT_EQ(0, std::memcmp(p->data + 80, frame.data() + 25, 64));
    EXPECT_EQ(0, std::memcmp(p->data + 144, frame.data() + 613, 50));
    av_packet_free(&p);
    av_packet_free(&scratch);
}
}  // namespace
