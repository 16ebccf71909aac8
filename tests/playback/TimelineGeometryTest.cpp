// Time-line and ruler arithmetic: bars, ticks, zoom around the mouse, drags, continuation, and
// the toolbar's speed and strip tables.
#include <gtest/gtest.h>

#include "playback/PlayToolBar.h"
#include "playback/TimelineGeometry.h"

TEST(TimelineGeometry, BarRangesAsATable) {
    const struct {
        int start, duration, step, end, width;
        int x0, x1;
    } cases[] = {
        {12 * 3600, 3600, 120, 1440, 720, 360, 390},  // midday, one hour: from the middle, 1/24 wide
        {12 * 3600, 3600, 120, 0, 720, 360, 390},     // E 0 reads as the whole day
        {0, 60, 120, 1440, 720, 0, 0},                // midnight at the very start
        {10 * 3600, 600, 5, 11 * 60, 720, 0, 120},    // level 0: 10:00-11:00, ten minutes
        {9 * 3600, 600, 5, 11 * 60, 720, 0, 0},       // before the window
        {11 * 3600 + 1, 600, 5, 11 * 60, 720, 0, 0},  // after the window
        {10 * 3600 + 1800, 1, 120, 1440, 720, 315, 315},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " E=" << c.end);
        const auto r = GetBarRange(c.start, c.duration, c.step, c.end, c.width);
        EXPECT_EQ(r.first, c.x0);
        EXPECT_EQ(r.second, c.x1);
    }
    // A one-second file still shows 5 pixels; a file begun before the window is cut at its edge;
    // files wholly outside the window are not drawn.
    EXPECT_EQ(DrawnBar(10 * 3600 + 1800, 1, 120, 1440, 720), std::make_pair(315, 320));
    EXPECT_EQ(DrawnBar(9 * 3600 + 3000, 1200, 5, 11 * 60, 720), std::make_pair(0, 120));
    EXPECT_FALSE(DrawnBar(9 * 3600, 600, 5, 11 * 60, 720).has_value());
    EXPECT_FALSE(DrawnBar(11 * 3600 + 1, 600, 5, 11 * 60, 720).has_value());
    EXPECT_EQ(MinuteAt(130 + 360 - 2, 130, 720, 120, 1440), 720);
}

TEST(TimelineGeometry, TicksNeverHangOnNarrowRulers) {
    for (int w = -5; w < 1200; ++w) {
        const RulerTicks t = ComputeTicks(w);
        if (t.m < 1) {
            EXPECT_TRUE(t.majors.empty()) << w;
            continue;
        }
        ASSERT_EQ(t.majors.size(), 13u) << w;
        EXPECT_EQ(t.majors[1] - t.majors[0], 6 * t.m);
        EXPECT_EQ(t.minors.size(), 60u) << w;
    }
    EXPECT_EQ(ComputeTicks(219).m, 0);
    EXPECT_EQ(ComputeTicks(220).m, 1);
    // A drag on a ruler without spacing changes nothing.
    RulerState s{0, 600};
    EXPECT_FALSE(ApplyDrag(s, 300, 0, 600));
    EXPECT_EQ(s.windowEnd, 600);
}

TEST(TimelineGeometry, WheelZoomKeepsTheTimeUnderTheMouse) {
    const int width = 130 + 720 + 18;  // m = 10
    for (int level = 1; level <= 4; ++level) {
        for (int x : {60, 200, 361, 500, 700}) {
            RulerState s{level, 1440};
            const double p = ComputeAnchor(x, width);
            const double before = s.windowEnd - (13 - p) * StepOfLevel(s.level);
            ASSERT_TRUE(ApplyWheelZoom(s, +120, p));
            EXPECT_EQ(s.level, level - 1);
            EXPECT_NEAR(s.windowEnd - (13 - p) * StepOfLevel(s.level), before, 1.0) << level << " " << x;
        }
    }
    RulerState s{0, 600};
    EXPECT_FALSE(ApplyWheelZoom(s, +120, 7));  // nothing at level 0
    EXPECT_EQ(s.windowEnd, 600);
    s = {3, 700};
    ASSERT_TRUE(ApplyWheelZoom(s, -120, 3));
    EXPECT_EQ(s.level, 4);
    EXPECT_EQ(s.windowEnd, 1440);  // level 3 out: the whole day
    s = {0, 120};
    ApplyWheelZoom(s, -120, 13);
    EXPECT_EQ(s.windowEnd, 180);
    EXPECT_EQ(ComputeAnchor(0, width), 1);
    EXPECT_EQ(ComputeAnchor(720, width), 13);
}

TEST(TimelineGeometry, DragMovesByWholeMajorIntervals) {
    RulerState s{0, 60};
    EXPECT_FALSE(ApplyDrag(s, 200, 10, 60));  // already at the start of the day
    s = {4, 1440};
    EXPECT_FALSE(ApplyDrag(s, -200, 10, 1440));  // already at the end
    s = {0, 600};
    EXPECT_FALSE(ApplyDrag(s, 59, 10, 600));  // less than one major interval
    ASSERT_TRUE(ApplyDrag(s, 125, 10, 600));
    EXPECT_EQ(s.windowEnd, 590);
    ASSERT_TRUE(ApplyDrag(s, -240, 10, 590));
    EXPECT_EQ(s.windowEnd, 610);
    s = {2, 400};
    ASSERT_TRUE(ApplyDrag(s, 600, 10, 400));
    EXPECT_EQ(s.windowEnd, 360);  // never before the window length
}

TEST(TimelineGeometry, ContinuationPlaysWithinTheHourAfterTheClick) {
    const std::vector<int> starts{100000, 102000, 105000, 111000};
    ContinuationState c;
    c.Clicked(100000);
    EXPECT_EQ(NextSegmentIndex(starts, c), 1);
    EXPECT_EQ(NextSegmentIndex(starts, c), 2);
    EXPECT_EQ(NextSegmentIndex(starts, c), -1);  // 11:10 is more than an hour after the click
    c.Clicked(111000);
    EXPECT_EQ(NextSegmentIndex(starts, c), -1);
    EXPECT_EQ(NeighbourFileIndex(starts, 102000, true), 2);
    EXPECT_EQ(NeighbourFileIndex(starts, 102000, false), 0);
    EXPECT_EQ(NeighbourFileIndex(starts, 111000, true), -1);
    EXPECT_EQ(NeighbourFileIndex(starts, 100000, false), -1);
}

TEST(PlayToolBarTables, SpeedStepsAndStrips) {
    std::vector<int> codes;
    int code = 0;
    for (int i = 0; i < 5; ++i) {
        codes.push_back(code = SlowerCode(code));
    }
    EXPECT_EQ(codes, (std::vector<int>{4, 3, 2, 1, 0}));
    codes.clear();
    code = 102;
    for (int i = 0; i < 4; ++i) {
        codes.push_back(code = FasterCode(code));
    }
    EXPECT_EQ(codes, (std::vector<int>{103, 104, 0, 101}));
    EXPECT_EQ(PlayStripId(false, true, false), 174);
    EXPECT_EQ(PlayStripId(false, false, false), 379);
    EXPECT_EQ(PlayStripId(true, true, false), 283);
    EXPECT_EQ(PlayStripId(true, false, false), 378);
    EXPECT_EQ(PlayStripId(false, true, true), 422);
    EXPECT_EQ(PlayStripId(false, false, true), 426);
    EXPECT_EQ(PlayStripId(true, true, true), 424);
    EXPECT_EQ(PlayStripId(true, false, true), 428);
    EXPECT_EQ(SpeedTextId(100), 900037);
    EXPECT_EQ(std::string(SpeedTextDefault(103)), "Quick*3");
    EXPECT_EQ(StepAmountOf(ID_STEP_5F), -5);
    EXPECT_EQ(StepAmountOf(ID_STEP_3S), 3);
}
