// Which video packets hold picture data (coded slices of H.264 and HEVC), and the joining of a
// live source's packets into whole pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/PictureUnits.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One row for PacketHoldsPicture: the codec, a packet's raw bytes, and whether they are expected
// to count as holding a picture.
struct HoldsCase {
    const char* name;
    AVCodecID codec;
    Bytes data;
    bool picture;
};

// A packet counts only if one of its start-code-delimited units is a slice. Bytes with no start
// code, and codecs other than H.264 and HEVC, are passed as holding a picture. Empty input does
// not count.
TEST(PictureUnits, SlicesArePicturesAndNothingElseIs) {
    // Reused for the Motion JPEG row: the same bytes are false under H.264 but true under MJPEG,
    // which shows the bytes are judged only for the codecs named.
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
        // The size is cast because the function takes an int length; the row's name is streamed so
        // a failure says which case broke.
        EXPECT_EQ(c.picture, PacketHoldsPicture(c.codec, c.data.data(), static_cast<int>(c.data.size())))
            << c.name;
    }
}

// NAL units. A slice's first byte after its header says whether it is the first of its picture
// (top bit set: first_mb_in_slice 0, first_slice_segment_in_pic_flag 1).
const Bytes kAud = {0, 0, 0, 1, 0x09, 0xf0};
// Parameter sets never start or end a picture on their own; the joining cases expect them to
// travel with the next slice.
const Bytes kSps = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e};
const Bytes kPps = {0, 0, 0, 1, 0x68, 0xce, 0x38, 0x80};
const Bytes kIdr0 = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
// Carries a three-byte start code and continues the picture that kIdr0 begins, so joined cases put
// it in kIdr0's unit.
const Bytes kIdr1 = {0, 0, 1, 0x65, 0x45, 0x10, 0x7f};  // first_mb_in_slice 4
const Bytes kP0 = {0, 0, 0, 1, 0x41, 0x9a, 0x02, 0x04};
const Bytes kP1 = {0, 0, 0, 1, 0x41, 0x45, 0x60, 0x10};
// Ends right after its header, so nothing says whether it begins a picture; the joining case
// expects it to stay with the picture before.
const Bytes kIdrCut = {0, 0, 0, 1, 0x65};  // cut right after its header
const Bytes kVps = {0, 0, 0, 1, 0x40, 0x01, 0x0c};
const Bytes kHSps = {0, 0, 0, 1, 0x42, 0x01, 0x01};
const Bytes kHPps = {0, 0, 0, 1, 0x44, 0x01, 0xc1};
// kHIdr0 begins an HEVC picture and kHIdr1 continues it, as the four-slice case joins them.
const Bytes kHIdr0 = {0, 0, 0, 1, 0x26, 0x01, 0xaf, 0x06};
const Bytes kHIdr1 = {0, 0, 0, 1, 0x26, 0x01, 0x20, 0x9c};
const Bytes kTrail0 = {0, 0, 0, 1, 0x02, 0x01, 0xd0, 0x22};
const Bytes kTrail1 = {0, 0, 0, 1, 0x02, 0x01, 0x40, 0x3a};

// Used where packets come without stamps, so only the first-slice bit can tell pictures apart.
constexpr int64_t kNoPts = AV_NOPTS_VALUE;

// One packet, used both as input and as what is expected out: its payload, stamp and key flag.
struct Unit {
    Bytes data;
    int64_t pts;
    bool key;
};

// Concatenates the parts in order, to build packets carrying several units each.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Text for failure messages only; a kNoPts stamp prints as its raw negative value.
std::string Describe(const std::vector<Unit>& units) {
    std::string s;
    for (const Unit& u : units) {
        s += "[" + std::to_string(u.data.size()) + " bytes @" + std::to_string(u.pts) +
             (u.key ? " key" : "") + "] ";
    }
    return s;
}

// Compares the packets taken with what is wanted and frees them.
void ExpectUnits(const std::vector<Unit>& want, std::vector<AVPacket*>& got, const std::string& name) {
    // The packets' bytes are copied out first, because av_packet_free releases them.
    std::vector<Unit> units;
    for (AVPacket*& p : got) {
        units.push_back({Bytes(p->data, p->data + p->size), p->pts, (p->flags & AV_PKT_FLAG_KEY) != 0});
        av_packet_free(&p);
    }
    // Cleared so the caller's vector keeps no freed pointers.
    got.clear();
    // The whole lists are compared in one go, so a failure prints both lists side by side instead
    // of the first differing element.
    bool same = units.size() == want.size();
    for (size_t i = 0; same && i < units.size(); ++i) {
        same = units[i].data == want[i].data && units[i].pts == want[i].pts && units[i].key == want[i].key;
    }
    EXPECT_TRUE(same) << name << "\n got:  " << Describe(units) << "\n want: " << Describe(want);
}

struct JoinCase {
    const char* name;
    AVCodecID codec;
    std::vector<Unit> in;
    // What the recording gets by the stream's end, in order; what was never shown is dropped.
    std::vector<Unit> out;
    // What the display gets, in order, when it differs from what the recording gets.
    std::optional<std::vector<Unit>> shown = std::nullopt;
};

// Put hands over one packet at a time and Take drains whatever is ready, each output tagged for
// display, recording or both.
TEST(PictureUnits, PartsOfAPictureAreJoinedAndWholePicturesWaitForNothing) {
    // When a picture brings more slices than the last one, its first slices go to the display as
    // soon as the learnt count is reached. The rest are joined for the recording when the next
    // picture starts, and the count is learnt again. In the "more slices than before" row, picture
    // 0 had one slice, so picture 1's kP0 is shown alone; picture 1 is recorded as kP0 plus kP1
    // and picture 2 then waits for two slices. The key-picture row expects the key pictures' count
    // to be kept apart from the P pictures'.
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
        {"H.264 a picture with more slices than before: shown early, recorded with its rest, the count "
         "learnt again",
         AV_CODEC_ID_H264,
         {{kP0, 0, false},
          {kP0, 1, false},
          {kP1, 1, false},
          {kP0, 2, false},
          {kP1, 2, false},
          {kP0, 3, false}},
         {{kP0, 0, false}, {Cat({kP0, kP1}), 1, false}, {Cat({kP0, kP1}), 2, false}},
         std::vector<Unit>{{kP0, 0, false}, {kP0, 1, false}, {Cat({kP0, kP1}), 2, false}}},
        {"H.264 a first picture that lost a slice, then two-slice pictures: no rest goes on alone",
         AV_CODEC_ID_H264,
         {{Cat({kSps, kPps, kIdr0}), 0, true},
          {kP0, 1, false},
          {kP1, 1, false},
          {kP0, 2, false},
          {kP1, 2, false},
          {kP0, 3, false},
          {kP1, 3, false}},
         {{Cat({kSps, kPps, kIdr0}), 0, true},
          {Cat({kP0, kP1}), 1, false},
          {Cat({kP0, kP1}), 2, false},
          {Cat({kP0, kP1}), 3, false}},
         std::vector<Unit>{{Cat({kSps, kPps, kIdr0}), 0, true},
                           {kP0, 1, false},
                           {Cat({kP0, kP1}), 2, false},
                           {Cat({kP0, kP1}), 3, false}}},
        {"H.264 key pictures in more slices than the P pictures",
         AV_CODEC_ID_H264,
         {{kIdr0, 0, true},
          {kIdr1, 0, true},
          {kP0, 1, false},
          {kP1, 1, false},
          {kIdr0, 2, true},
          {kIdr1, 2, true},
          {kIdr1, 2, true},
          {kIdr1, 2, true},
          {kP0, 3, false},
          {kP1, 3, false},
          {kIdr0, 4, true},
          {kIdr1, 4, true},
          {kIdr1, 4, true},
          {kIdr1, 4, true},
          {kP0, 5, false}},
         {{Cat({kIdr0, kIdr1}), 0, true},
          {Cat({kP0, kP1}), 1, false},
          {Cat({kIdr0, kIdr1, kIdr1, kIdr1}), 2, true},
          {Cat({kP0, kP1}), 3, false},
          {Cat({kIdr0, kIdr1, kIdr1, kIdr1}), 4, true}},
         std::vector<Unit>{{Cat({kIdr0, kIdr1}), 0, true},
                           {Cat({kP0, kP1}), 1, false},
                           {Cat({kIdr0, kIdr1}), 2, true},
                           {Cat({kP0, kP1}), 3, false},
                           {Cat({kIdr0, kIdr1, kIdr1, kIdr1}), 4, true}}},
        {"HEVC a rest after an early pass is recorded with its picture",
         AV_CODEC_ID_HEVC,
         {{Cat({kVps, kHSps, kHPps, kHIdr0}), 0, true},
          {kTrail0, 1, false},
          {kTrail1, 1, false},
          {kTrail0, 2, false}},
         {{Cat({kVps, kHSps, kHPps, kHIdr0}), 0, true}, {Cat({kTrail0, kTrail1}), 1, false}},
         std::vector<Unit>{{Cat({kVps, kHSps, kHPps, kHIdr0}), 0, true}, {kTrail0, 1, false}}},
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
        // A fresh joiner per case, so no learnt slice count carries from one case into the next.
        CPictureUnits units;
        // Taken packets are kept to the end: what the display got must not change as the rest
        // of its picture is joined for the recording.
        std::vector<AVPacket*> shown, recorded;
        // Called after every Put and after End; one Put can release several outputs, or none while
        // a picture is still open.
        const auto take = [&] {
            AVPacket* p = av_packet_alloc();
            CPictureUnits::Use use{};
            while (units.Take(p, &use)) {
                if (use & CPictureUnits::kShow) {
                    // Cloned because p is unreferenced and reused by the next Take.
                    shown.push_back(av_packet_clone(p));
                }
                // Not an else: a packet tagged kShowAndRecord must land in both lists.
                if (use & CPictureUnits::kRecord) {
                    recorded.push_back(av_packet_clone(p));
                }
                av_packet_unref(p);
            }
            av_packet_free(&p);
        };
        AVPacket* p = av_packet_alloc();
        for (const Unit& u : c.in) {
            // av_new_packet gives a fresh padded buffer on each turn; p is emptied by Put, so it
            // can be refilled.
            ASSERT_EQ(0, av_new_packet(p, static_cast<int>(u.data.size())));
            std::memcpy(p->data, u.data.data(), u.data.size());
            // The decoding stamp is set equal to the presentation stamp, which the expected
            // outputs mirror.
            p->pts = p->dts = u.pts;
            p->flags = u.key ? AV_PKT_FLAG_KEY : 0;
            units.Put(c.codec, p);
            // Put must take the packet's contents, leaving p empty for the next input.
            EXPECT_EQ(0, p->size) << c.name;
            take();
        }
        av_packet_free(&p);
        // End releases the last open picture. The cases show that a trailing delimiter or
        // parameter set with no slice after it is dropped here.
        units.End();
        take();
        ExpectUnits(c.out, recorded, std::string(c.name) + ": recorded");
        // Where a case gives no separate display list, the display is expected to get exactly what
        // the recording gets.
        ExpectUnits(c.shown.value_or(c.out), shown, std::string(c.name) + ": shown");
    }
}

// Each output reports when its picture's first part came, not when the output itself was released.
TEST(PictureUnits, APictureCameWhenItsFirstPartCame) {
    CPictureUnits units;
    AVPacket* p = av_packet_alloc();
    const struct {
        Bytes data;
        int64_t pts, came;
    } in[] = {{kP0, 0, 100}, {kP0, 1, 140}, {kP1, 1, 150}, {kP0, 2, 180}};
    std::vector<std::pair<int, int64_t>> got;  // use, came
    for (const auto& u : in) {
        ASSERT_EQ(0, av_new_packet(p, static_cast<int>(u.data.size())));
        std::memcpy(p->data, u.data.data(), u.data.size());
        p->pts = p->dts = u.pts;
        units.Put(AV_CODEC_ID_H264, p, u.came);
        CPictureUnits::Use use{};
        int64_t came = 0;
        // Picture 0 is released whole when picture 1's first slice arrives at 140, reporting 100.
        // Picture 1 is shown at once, since one slice matches the count learnt from picture 0. It
        // is recorded only when picture 2 starts at 180, yet still reports 140.
        while (units.Take(p, &use, &came)) {
            got.emplace_back(use, came);
            av_packet_unref(p);
        }
    }
    av_packet_free(&p);
    // The picture at 1 is shown at its first slice and recorded at the next picture's start.
    const std::vector<std::pair<int, int64_t>> want = {
        {CPictureUnits::kShowAndRecord, 100}, {CPictureUnits::kShow, 140}, {CPictureUnits::kRecord, 140}};
    EXPECT_EQ(want, got);
}

}  // namespace
