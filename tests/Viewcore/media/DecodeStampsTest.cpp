#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/DecodeStamps.h"
#include "media/PictureOrder.h"

namespace {
// Packets with presentation stamps only get decoding stamps that rise and run through the
// pictures' stamps in display order; a clock that moves back starts them afresh.
TEST(DecodeStamps, RiseThroughThePicturesInDisplayOrder) {
    struct Case {
        const char* what;
        int delay;
        std::vector<int64_t> pts;
        std::vector<int64_t> dts;
    };
    const Case cases[] = {
        {"no B-frames", 0, {0, 10, 20, 30, 40}, {0, 10, 20, 30, 40}},
        // One packet late: the stamp of the picture shown before it.
        {"two B-frames, stated",
         1,
         {0, 30, 10, 20, 60, 40, 50, 90, 70, 80},
         {0, 1, 10, 20, 30, 40, 50, 60, 70, 80}},
        {"a B-pyramid, stated", 2, {0, 40, 20, 10, 30, 80, 60, 50, 70}, {0, 1, 2, 10, 20, 30, 40, 50, 60}},
        // Until the first B-frame shows the depth, the stamps only keep rising.
        {"two B-frames, learned",
         0,
         {0, 30, 10, 20, 60, 40, 50, 90, 70, 80},
         {0, 30, 31, 32, 33, 40, 50, 60, 70, 80}},
        {"a clock that moves back",
         0,
         {100, 110, 120, 130, 140, 150, 160, 10, 20, 30},
         {100, 110, 120, 130, 140, 150, 160, 10, 20, 30}},
        // A sender report moving the pictures back by two: no B-frame finds room among stamps
        // that came one picture apart.
        {"a clock that moves back by two pictures",
         0,
         {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 80, 90, 100},
         {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 80, 90, 100}},
        // The clock moving back 1000 in a stream with B-frames, at a reference picture and at a
        // B-frame: the stamps go on in their steps, 1000 back.
        {"two B-frames, a clock that moves back at a reference picture",
         1,
         {0, 30, 10, 20, 60, 40, 50, 90, 70, 80, -880, -900, -890, -850, -870, -860},
         {0, 1, 10, 20, 30, 40, 50, 60, 70, 80, -910, -900, -890, -880, -870, -860}},
        {"two B-frames, a clock that moves back at a B-frame",
         1,
         {0, 30, 10, 20, 60, 40, 50, 90, -930, -920, -880, -900, -890},
         {0, 1, 10, 20, 30, 40, 50, 60, -930, -920, -910, -900, -890}},
        {"a B-pyramid, a clock that moves back at a reference picture",
         2,
         {0, 40, 20, 10, 30, 80, 60, 50, 70, -880, -900, -910, -890},
         {0, 1, 2, 10, 20, 30, 40, 50, 60, -930, -920, -910, -900}},
        // A camera clock set back 1000 while it takes a group: the reference picture taken after
        // the move is sent before B-frames taken before it, which keep the old clock's stamps.
        // They decode on the new clock, in their steps.
        {"two B-frames, a camera clock set back, a B-frame of the old clock sent after",
         1,
         {0, 30, 10, 20, 60, 40, 50, 90, 70, 80, -880, 100, -890, -850, -870, -860},
         {0, 1, 10, 20, 30, 40, 50, 60, 70, 80, -910, -900, -890, -880, -870, -860}},
        {"a B-pyramid, a camera clock set back, two B-frames of the old clock sent after",
         2,
         {0, 40, 20, 10, 30, 80, 60, 50, 70, -880, 100, 90, -890, -840, -860, -870, -850},
         {0, 1, 2, 10, 20, 30, 40, 50, 60, -930, -920, -910, -900, -890, -880, -870, -860}},
        // A sender report moving the pictures back by 27, less than a reference picture's
        // advance: that picture still comes ahead, and only the B-frames after it show the move.
        {"two B-frames, a re-sync back by less than a reference picture's advance",
         1,
         {0, 30, 10, 20, 60, 40, 50, 63, 43, 53, 93, 73, 83},
         {0, 1, 10, 20, 30, 40, 50, 60, 43, 53, 63, 73, 83}},
        // A sender report moving the pictures back by four and a half: behind more pictures than
        // the stream's B-frames, with no room between the stamps seen.
        {"two B-frames, a re-sync back by four and a half pictures",
         1,
         {0, 30, 10, 20, 60, 40, 50, 90, 70, 80, 75, 55, 65, 105, 85, 95},
         {0, 1, 10, 20, 30, 40, 50, 60, 70, 80, 45, 55, 65, 75, 85, 95}},
        // Reordering that starts late fills the room it leaves: learned as B-frames, as above.
        {"B-frames learned late, in a hole between the stamps",
         0,
         {0, 10, 20, 30, 40, 50, 60, 70, 100, 80, 90, 130, 110, 120},
         {0, 10, 20, 30, 40, 50, 60, 70, 100, 101, 102, 103, 110, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDecodeStamps stamps(c.delay);
        std::vector<int64_t> got;
        for (int64_t pts : c.pts) {
            AVPacket pkt{};
            pkt.pts = pts;
            pkt.dts = AV_NOPTS_VALUE;
            stamps.Fill(&pkt);
            got.push_back(pkt.dts);
        }
        EXPECT_EQ(c.dts, got);
    }
}

// With the display order the stream gives (picture order counts, 2 a picture, afresh at each
// key frame), a stamp behind a picture shown before it is the clock moving back, whatever the
// B-frames' room; the decoding stamps go through the pictures in display order, each on its own
// clock, so a move shows once, where it falls in display order.
TEST(DecodeStamps, FollowTheDisplayOrderTheStreamGives) {
    struct Picture {
        int64_t pts;
        int count;  // picture order count
        bool key;   // restarts the count
    };
    struct Case {
        const char* what;
        std::vector<Picture> pictures;
        std::vector<int64_t> dts;
    };
    const std::vector<Picture> group = {{0, 0, true},    {30, 6, false}, {10, 2, false}, {20, 4, false},
                                        {60, 12, false}, {40, 8, false}, {50, 10, false}};
    const auto after = [&](std::vector<Picture> more) {
        std::vector<Picture> all = group;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        {"no move",
         after({{90, 18, false}, {70, 14, false}, {80, 16, false}}),
         {0, 1, 10, 20, 30, 40, 50, 60, 70, 80}},
        // A camera clock set back 1000 as a group ends early before a key frame: the reference
        // picture taken after the move comes 20 on, not 30, and a B-frame taken before it, sent
        // after, keeps the old clock, as it should: it is shown before the move.
        {"a camera clock set back, the group cut short by a key frame",
         after({{-920, 16, false},
                {70, 14, false},
                {-910, 0, true},
                {-880, 6, false},
                {-900, 2, false},
                {-890, 4, false}}),
         {0, 1, 10, 20, 30, 40, 50, 60, 70, -920, -910, -900, -890}},
        // Set back 1000 just after a key frame: the reference picture after it is shown three
        // pictures on, the B-frames between come after it.
        {"a camera clock set back after a key frame",
         after({{70, 0, true},
                {-900, 6, false},
                {-920, 2, false},
                {-910, 4, false},
                {-870, 12, false},
                {-890, 8, false}}),
         {0, 1, 10, 20, 30, 40, 50, 60, 70, -920, -910, -900, -890}},
        // A sender report moving the stamps back by 25, applied from a B-frame on in decoding
        // order: the reference picture read before it but shown after it goes onto the new clock.
        {"a re-sync among the B-frames",
         {{25, 0, true},
          {55, 6, false},
          {35, 2, false},
          {45, 4, false},
          {85, 12, false},
          {65, 8, false},
          {50, 10, false},
          {90, 18, false},
          {70, 14, false},
          {80, 16, false}},
         {25, 26, 35, 45, 55, 65, 50, 60, 70, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDecodeStamps stamps(1);
        std::vector<int64_t> got;
        int64_t run = -1;
        for (const Picture& p : c.pictures) {
            run += p.key ? 1 : 0;
            AVPacket pkt{};
            pkt.pts = p.pts;
            pkt.dts = AV_NOPTS_VALUE;
            stamps.Fill(&pkt, CPictureOrder::At(run, p.count));
            got.push_back(pkt.dts);
        }
        EXPECT_EQ(c.dts, got);
    }
}

// Packets that carry their own decoding stamps keep them.
TEST(DecodeStamps, KeepsStampsThatCame) {
    CDecodeStamps stamps(2);
    AVPacket pkt{};
    pkt.pts = 7;
    pkt.dts = 5;
    stamps.Fill(&pkt);
    EXPECT_EQ(5, pkt.dts);
}
}  // namespace
