/*
 * Unit tests of the P2P media helpers, called directly on hand-built byte buffers with no
 * simulator. The helpers covered are key-frame detection for each codec, the mapping from SDK
 * codec values to FFmpeg codec IDs, G.711 expansion, and the JPEG rewrite that P2PMakeVideoPacket
 * performs for MJPEG frames.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "P2PSdk.h"
#include "media/FFMpegContext.h"
#include "media/FFMpegP2P.h"

namespace {

// Only the first slice unit decides. In the second case a non-IDR slice comes first, so the later
// IDR does not count. A 3-byte start code alone is not taken as the start of a unit.
TEST(P2PMedia, KeyFramesFollowTheFirstSliceUnit) {
    using B = std::vector<uint8_t>;
    struct Case {
        int codec;
        B data;
        int expected;
    } cases[] = {
        {MEDIA_CODEC_VIDEO_H264, {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x65, 9}, 1},  // SPS then IDR
        {MEDIA_CODEC_VIDEO_H264, {0, 0, 0, 1, 0x41, 1, 0, 0, 0, 1, 0x65, 9}, 0},     // slice before IDR
        {MEDIA_CODEC_VIDEO_H264, {0, 0, 1, 0x65, 1, 2, 3}, 0},                       // short start code only
        {MEDIA_CODEC_VIDEO_HEVC, {0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x26, 1}, 1},     // VPS then IDR_W_RADL
        {MEDIA_CODEC_VIDEO_HEVC, {0, 0, 0, 1, 0x02, 1, 0, 0, 0, 1, 0x26, 1}, 0},
        {MEDIA_CODEC_VIDEO_MPEG4, {0, 0, 1, 0xB6}, 1},
        {MEDIA_CODEC_VIDEO_MJPEG, {0xFF, 0xD8}, 1},
        {81, {0, 0, 0, 1, 0x41}, 1},  // values no table names: every frame is a key frame
        {0, {0, 0, 0, 1, 0x41}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        EXPECT_EQ(c.expected, P2PFrameIsKey(c.codec, c.data.data(), c.data.size()));
    }
}

// Video values with no mapping, such as 77 or 0, fall back to H264. An audio value with no mapping
// gives no codec, which the stream tests treat as a device without sound.
TEST(P2PMedia, UnknownVideoValuesAreH264AndUnknownAudioIsSilent) {
    EXPECT_EQ(AV_CODEC_ID_MPEG4, P2PVideoCodecFromValue(76));
    EXPECT_EQ(AV_CODEC_ID_H264, P2PVideoCodecFromValue(78));
    EXPECT_EQ(AV_CODEC_ID_MJPEG, P2PVideoCodecFromValue(79));
    EXPECT_EQ(AV_CODEC_ID_HEVC, P2PVideoCodecFromValue(80));
    EXPECT_EQ(AV_CODEC_ID_H264, P2PVideoCodecFromValue(77));
    EXPECT_EQ(AV_CODEC_ID_H264, P2PVideoCodecFromValue(0));
    EXPECT_EQ(AV_CODEC_ID_PCM_MULAW, P2PAudioCodecFromValue(144));
    EXPECT_EQ(AV_CODEC_ID_PCM_ALAW, P2PAudioCodecFromValue(145));
    EXPECT_EQ(AV_CODEC_ID_AAC, P2PAudioCodecFromValue(146));
    EXPECT_EQ(AV_CODEC_ID_NONE, P2PAudioCodecFromValue(150));
}

// Inputs that differ only in the top bit give the same magnitude with opposite sign in both laws,
// for example 0x00 to -32124 and 0x80 to 32124 in μ-law.
TEST(P2PMedia, G711ExpandsByTheItuTables) {
    struct Case {
        uint8_t in;
        int16_t ulaw, alaw;
    } cases[] = {
        {0x00, -32124, -5504}, {0x7F, 0, -848}, {0x80, 32124, 5504}, {0xFF, 0, 848}, {0x10, -15996, -2752}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.ulaw, P2PUlawToLinear(c.in));
        EXPECT_EQ(c.alaw, P2PAlawToLinear(c.in));
    }
}

// A device JPEG: SOI, JFIF, DQT (one or two tables), DHT filler, SOF0 at 574, DRI, SOS, scan.
std::vector<uint8_t> DeviceJpeg(bool twoTables, bool withSof, size_t scanBytes) {
    // 613 header bytes. The DQT length is 2 + 65 for one table or 2 + 2 × 65 for two. The first
    // table holds 1 to 64 from offset 25, the second 100 to 163 from offset 90.
    std::vector<uint8_t> f(613, 0);
    f[0] = 0xFF;
    f[1] = 0xD8;
    f[20] = 0xFF;
    f[21] = 0xDB;
    f[22] = 0;
    f[23] = twoTables ? 132 : 67;
    for (int i = 0; i < 64; ++i)
        f[25 + i] = static_cast<uint8_t>(i + 1);
    if (twoTables)
        for (int i = 0; i < 64; ++i)
            f[90 + i] = static_cast<uint8_t>(100 + i);
    if (withSof) {
        // Height is 0 × 256 + 240 and width is 1 × 256 + 64.
        const uint8_t sof[] = {0xFF, 0xC0, 0, 17, 8, 0, 240, 1, 64};  // 320 x 240
        std::copy(std::begin(sof), std::end(sof), f.begin() + 574);
    }
    const uint8_t dri[] = {0xFF, 0xDD, 0, 4, 0, 0};
    std::copy(std::begin(dri), std::end(dri), f.begin() + 593);
    // The scan follows the header, so scanBytes is the only part of the input that reaches the
    // packet body.
    for (size_t i = 0; i < scanBytes; ++i)
        f.push_back(0x11);
    return f;
}

TEST(P2PMedia, JpegRewriteKeepsTablesAndDropsIncompleteFrames) {
    FFMpegContext ctx;
    ctx.nVideoStreamIndex = 0;
    auto one = DeviceJpeg(false, true, 10);
    AVPacket* pkt =
        P2PMakeVideoPacket(&ctx, MEDIA_CODEC_VIDEO_MJPEG, one.data(), static_cast<int>(one.size()));
    ASSERT_NE(nullptr, pkt);
    // The rewritten packet is a fixed 144-byte header plus the 10 scan bytes. Bytes 6 and 7 carry
    // 320/8 = 40 and 240/8 = 30.
    ASSERT_EQ(10 + 144, pkt->size);
    EXPECT_EQ(65, pkt->data[4]);
    EXPECT_EQ(320 / 8, pkt->data[6]);
    EXPECT_EQ(240 / 8, pkt->data[7]);
    EXPECT_EQ(0, std::memcmp(pkt->data + 16, pkt->data + 16 + 64, 64));  // one table, used twice
    EXPECT_EQ(1, pkt->data[16]);
    FreeAVPkt(pkt);

    // Each of these gives no packet: two tables but no SOF, a SOF with no scan bytes, and a frame
    // cut at 300 bytes, before the SOF at 574.
    for (const auto& bad : {DeviceJpeg(true, false, 10), DeviceJpeg(true, true, 0),
                            std::vector<uint8_t>(one.begin(), one.begin() + 300)}) {
        EXPECT_EQ(nullptr, P2PMakeVideoPacket(&ctx, MEDIA_CODEC_VIDEO_MJPEG, bad.data(),
                                              static_cast<int>(bad.size())));
    }
}

}  // namespace
