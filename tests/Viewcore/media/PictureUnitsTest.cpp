// Which video packets hold picture data (coded slices of H.264 and HEVC), and the hold that puts
// a packet without any in front of the next picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "media/PictureUnits.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct HoldsCase {
    const char* name;
    AVCodecID codec;
    Bytes data;
    bool picture;
};

TEST(PictureUnits, SlicesArePicturesAndNothingElseIs) {
    const Bytes aud264 = {0, 0, 0, 1, 0x09, 0xf0};
    const HoldsCase cases[] = {
        {"H.264 delimiter alone (a cut last packet)", AV_CODEC_ID_H264, aud264, false},
        {"H.264 SPS, PPS, SEI",
         AV_CODEC_ID_H264,
         {0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xce, 0, 0, 1, 0x06, 5},
         false},
        {"H.264 delimiter and IDR slice",
         AV_CODEC_ID_H264,
         {0, 0, 0, 1, 0x09, 0xf0, 0, 0, 1, 0x65, 0x88, 0x80},
         true},
        {"H.264 non-IDR slice, 3-byte start code", AV_CODEC_ID_H264, {0, 0, 1, 0x41, 0x9a}, true},
        {"H.264 start code at the very end", AV_CODEC_ID_H264, {0, 0, 0, 1, 0x09, 0xf0, 0, 0, 1}, false},
        {"H.264 length-prefixed: not ours to judge", AV_CODEC_ID_H264, {0, 0, 0, 2, 0x09, 0xf0}, true},
        {"HEVC delimiter alone", AV_CODEC_ID_HEVC, {0, 0, 0, 1, 0x46, 0x01, 0x50}, false},
        {"HEVC VPS, SPS, PPS",
         AV_CODEC_ID_HEVC,
         {0, 0, 0, 1, 0x40, 1, 0, 0, 1, 0x42, 1, 0, 0, 1, 0x44, 1},
         false},
        {"HEVC CRA slice", AV_CODEC_ID_HEVC, {0, 0, 0, 1, 0x2a, 0x01, 0xaf}, true},
        {"HEVC trailing slice after a delimiter",
         AV_CODEC_ID_HEVC,
         {0, 0, 1, 0x46, 1, 0x50, 0, 0, 1, 0x02, 1, 0xd0},
         true},
        {"Motion JPEG", AV_CODEC_ID_MJPEG, aud264, true},
        {"empty", AV_CODEC_ID_H264, {}, false},
    };
    for (const HoldsCase& c : cases) {
        EXPECT_EQ(c.picture, PacketHoldsPicture(c.codec, c.data.data(), static_cast<int>(c.data.size())))
            << c.name;
    }
}

AVPacket* MakePacket(const Bytes& data, int64_t pts, int flags) {
    AVPacket* p = av_packet_alloc();
    EXPECT_EQ(0, av_new_packet(p, static_cast<int>(data.size())));
    std::memcpy(p->data, data.data(), data.size());
    p->pts = p->dts = pts;
    p->flags = flags;
    return p;
}

// A delimiter and parameter sets arrive on their own: they go in front of the next slice, which
// keeps its stamps and flags; one left at the end is never passed on.
TEST(PictureUnits, UnitsWithoutPictureGoInFrontOfTheNextPicture) {
    const Bytes aud = {0, 0, 0, 1, 0x09, 0xf0};
    const Bytes sps = {0, 0, 0, 1, 0x67, 0x42};
    const Bytes idr = {0, 0, 0, 1, 0x65, 0x88, 0x80};
    CPictureUnits units;
    AVPacket* p = MakePacket(aud, 10, 0);
    EXPECT_FALSE(units.Pass(AV_CODEC_ID_H264, p));
    av_packet_free(&p);
    p = MakePacket(sps, 11, AV_PKT_FLAG_KEY);
    EXPECT_FALSE(units.Pass(AV_CODEC_ID_H264, p));
    av_packet_free(&p);
    p = MakePacket(idr, 12, AV_PKT_FLAG_KEY);
    ASSERT_TRUE(units.Pass(AV_CODEC_ID_H264, p));
    Bytes whole = aud;
    whole.insert(whole.end(), sps.begin(), sps.end());
    whole.insert(whole.end(), idr.begin(), idr.end());
    EXPECT_EQ(whole, Bytes(p->data, p->data + p->size));
    EXPECT_EQ(12, p->pts);
    EXPECT_EQ(AV_PKT_FLAG_KEY, p->flags);
    av_packet_free(&p);

    // The next slice comes as it is.
    p = MakePacket(idr, 13, 0);
    ASSERT_TRUE(units.Pass(AV_CODEC_ID_H264, p));
    EXPECT_EQ(idr, Bytes(p->data, p->data + p->size));
    av_packet_free(&p);
}

}  // namespace
