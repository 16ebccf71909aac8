// Which video packets hold picture data (coded slices of H.264 and HEVC), and the joining of a
// live source's packets into whole pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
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

// NAL units. A slice's first byte after its header says whether it is the first of its picture
// (top bit set: first_mb_in_slice 0, first_slice_segment_in_pic_flag 1).
const Bytes kAud = {0, 0, 0, 1, 0x09, 0xf0};
const Bytes kSps = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e};
const Bytes kPps = {0, 0, 0, 1, 0x68, 0xce, 0x38, 0x80};
const Bytes kIdr0 = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
const Bytes kIdr1 = {0, 0, 1, 0x65, 0x45, 0x10, 0x7f};  // first_mb_in_slice 4
const Bytes kP0 = {0, 0, 0, 1, 0x41, 0x9a, 0x02, 0x04};
const Bytes kP1 = {0, 0, 0, 1, 0x41, 0x45, 0x60, 0x10};
const Bytes kIdrCut = {0, 0, 0, 1, 0x65};  // cut right after its header
const Bytes kVps = {0, 0, 0, 1, 0x40, 0x01, 0x0c};
const Bytes kHSps = {0, 0, 0, 1, 0x42, 0x01, 0x01};
const Bytes kHPps = {0, 0, 0, 1, 0x44, 0x01, 0xc1};
const Bytes kHIdr0 = {0, 0, 0, 1, 0x26, 0x01, 0xaf, 0x06};
const Bytes kHIdr1 = {0, 0, 0, 1, 0x26, 0x01, 0x20, 0x9c};
const Bytes kTrail0 = {0, 0, 0, 1, 0x02, 0x01, 0xd0, 0x22};
const Bytes kTrail1 = {0, 0, 0, 1, 0x02, 0x01, 0x40, 0x3a};

constexpr int64_t kNoPts = AV_NOPTS_VALUE;

struct Unit {
    Bytes data;
    int64_t pts;
    bool key;
};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::string Describe(const std::vector<Unit>& units) {
    std::string s;
    for (const Unit& u : units) {
        s += "[" + std::to_string(u.data.size()) + " bytes @" + std::to_string(u.pts) +
             (u.key ? " key" : "") + "] ";
    }
    return s;
}

struct JoinCase {
    const char* name;
    AVCodecID codec;
    std::vector<Unit> in;
    std::vector<Unit> out;  // everything passed on, in order; what is still held is not
};

TEST(PictureUnits, PartsOfAPictureAreJoinedAndWholePicturesWaitForNothing) {
    const JoinCase cases[] = {
        {"H.264 key picture in two packets, parameter sets repeated before each slice (RTP payloader)",
         AV_CODEC_ID_H264,
         {{Cat({kSps, kPps, kIdr0}), 0, true},
          {Cat({kSps, kPps, kIdr1}), 0, true},
          {Cat({kP0, kP1}), 1, false},
          {Cat({kP0, kP1}), 2, false}},
         {{Cat({kSps, kPps, kIdr0, kSps, kPps, kIdr1}), 0, true},
          {Cat({kP0, kP1}), 1, false},
          {Cat({kP0, kP1}), 2, false}}},
        {"H.264 whole pictures: only the first waits for the second",
         AV_CODEC_ID_H264,
         {{kIdr0, 0, true}, {kP0, 1, false}, {kP0, 2, false}},
         {{kIdr0, 0, true}, {kP0, 1, false}, {kP0, 2, false}}},
        {"H.264 slice missing: that picture ends when the next starts and goes on as it is",
         AV_CODEC_ID_H264,
         {{Cat({kIdr0, kIdr1}), 0, true},
          {Cat({kP0, kP1}), 1, false},
          {kP0, 2, false},
          {Cat({kP0, kP1}), 3, false}},
         {{Cat({kIdr0, kIdr1}), 0, true},
          {Cat({kP0, kP1}), 1, false},
          {kP0, 2, false},
          {Cat({kP0, kP1}), 3, false}}},
        {"H.264 lone delimiter and parameter sets go with the next slice; none is left over at the end",
         AV_CODEC_ID_H264,
         {{kAud, 0, false},
          {Cat({kSps, kPps}), 0, true},
          {kIdr0, 0, true},
          {kIdr1, 0, false},
          {kAud, 1, false},
          {Cat({kP0, kP1}), 1, false},
          {kAud, 2, false},
          {kSps, 2, false}},
         {{Cat({kAud, kSps, kPps, kIdr0, kIdr1}), 0, true}, {Cat({kAud, kP0, kP1}), 1, false}}},
        {"H.264 a new stamp starts a new picture even when its first slice was lost",
         AV_CODEC_ID_H264,
         {{Cat({kP0, kP1}), 0, false}, {kP0, 1, false}, {kP1, 2, false}, {Cat({kP0, kP1}), 3, false}},
         {{Cat({kP0, kP1}), 0, false}, {kP0, 1, false}, {kP1, 2, false}, {Cat({kP0, kP1}), 3, false}}},
        {"H.264 joined mid-picture: the rest before the first start is dropped",
         AV_CODEC_ID_H264,
         {{Cat({kSps, kPps, kIdr1}), 0, true}, {kP0, 1, false}, {kP0, 2, false}},
         {{kP0, 1, false}, {kP0, 2, false}}},
        {"H.264 without stamps the first slice alone tells pictures apart",
         AV_CODEC_ID_H264,
         {{kIdr0, kNoPts, true},
          {kIdr1, kNoPts, true},
          {kP0, kNoPts, false},
          {kP1, kNoPts, false},
          {kP0, kNoPts, false}},
         {{Cat({kIdr0, kIdr1}), kNoPts, true}, {Cat({kP0, kP1}), kNoPts, false}}},
        {"H.264 a stampless first part takes the stamp of the rest",
         AV_CODEC_ID_H264,
         {{Cat({kSps, kIdr0}), kNoPts, true}, {Cat({kSps, kIdr1}), 0, true}, {kP0, 1, false}},
         {{Cat({kSps, kIdr0, kSps, kIdr1}), 0, true}}},
        {"H.264 a slice cut after its header starts no picture",
         AV_CODEC_ID_H264,
         {{kIdr0, 0, true}, {kIdrCut, 0, true}, {Cat({kP0, kP1}), 1, false}},
         {{Cat({kIdr0, kIdrCut}), 0, true}, {Cat({kP0, kP1}), 1, false}}},
        {"H.264 a picture with more slices than before: its rest goes on alone, the count is learnt again",
         AV_CODEC_ID_H264,
         {{kP0, 0, false},
          {kP0, 1, false},
          {kP1, 1, false},
          {kP0, 2, false},
          {kP1, 2, false},
          {kP0, 3, false}},
         {{kP0, 0, false}, {kP0, 1, false}, {kP1, 1, false}, {Cat({kP0, kP1}), 2, false}}},
        {"HEVC four slices in two packets after VPS, SPS, PPS",
         AV_CODEC_ID_HEVC,
         {{Cat({kVps, kHSps, kHPps, kHIdr0, kHIdr1}), 0, true},
          {Cat({kHIdr1, kHIdr1}), 0, true},
          {Cat({kTrail0, kTrail1, kTrail1, kTrail1}), 1, false},
          {Cat({kTrail0, kTrail1}), 2, false},
          {Cat({kTrail1, kTrail1}), 2, false}},
         {{Cat({kVps, kHSps, kHPps, kHIdr0, kHIdr1, kHIdr1, kHIdr1}), 0, true},
          {Cat({kTrail0, kTrail1, kTrail1, kTrail1}), 1, false},
          {Cat({kTrail0, kTrail1, kTrail1, kTrail1}), 2, false}}},
        {"Motion JPEG and length-prefixed H.264 pass as they come",
         AV_CODEC_ID_MJPEG,
         {{kAud, 0, true}, {kAud, 1, true}},
         {{kAud, 0, true}, {kAud, 1, true}}},
        {"H.264 length-prefixed passes as it comes",
         AV_CODEC_ID_H264,
         {{{0, 0, 0, 2, 0x09, 0xf0}, 0, true}},
         {{{0, 0, 0, 2, 0x09, 0xf0}, 0, true}}},
    };
    for (const JoinCase& c : cases) {
        CPictureUnits units;
        std::vector<Unit> out;
        AVPacket* p = av_packet_alloc();
        for (const Unit& u : c.in) {
            ASSERT_EQ(0, av_new_packet(p, static_cast<int>(u.data.size())));
            std::memcpy(p->data, u.data.data(), u.data.size());
            p->pts = p->dts = u.pts;
            p->flags = u.key ? AV_PKT_FLAG_KEY : 0;
            units.Put(c.codec, p);
            EXPECT_EQ(0, p->size) << c.name;
            while (units.Take(p)) {
                out.push_back({Bytes(p->data, p->data + p->size), p->pts, (p->flags & AV_PKT_FLAG_KEY) != 0});
                av_packet_unref(p);
            }
        }
        av_packet_free(&p);
        bool same = out.size() == c.out.size();
        for (size_t i = 0; same && i < out.size(); ++i) {
            same = out[i].data == c.out[i].data && out[i].pts == c.out[i].pts && out[i].key == c.out[i].key;
        }
        EXPECT_TRUE(same) << c.name << "\n got:  " << Describe(out) << "\n want: " << Describe(c.out);
    }
}

}  // namespace
