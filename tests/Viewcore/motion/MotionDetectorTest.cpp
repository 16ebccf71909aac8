#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "motion/MotionDetector.h"
#include "os/Clock.h"

namespace {

// A BGR (bottom-up) or Y-plane picture of one grey level.
std::vector<unsigned char> Flat(int w, int h, bool yuv, unsigned char v) {
    return std::vector<unsigned char>(static_cast<size_t>(w) * h * (yuv ? 1 : 3), v);
}

// Paints the top-left-origin rectangle in a BGR (bottom-up) or Y picture.
void Paint(std::vector<unsigned char>& pic, int w, int h, bool yuv, int x0, int y0, int rw, int rh,
           unsigned char v) {
    for (int y = y0; y < y0 + rh; ++y) {
        for (int x = x0; x < x0 + rw; ++x) {
            if (yuv) {
                pic[static_cast<size_t>(y) * w + x] = v;
            } else {
                const size_t row = static_cast<size_t>(h - 1 - y);
                std::memset(&pic[(row * w + x) * 3], v, 3);
            }
        }
    }
}

class MotionTest : public ::testing::Test {
protected:
    void SetUp() override { OsSetClock(&clock); }
    void TearDown() override { OsSetClock(nullptr); }
    OsManualClock clock{2024, 3, 4, 10, 0, 0};
};

TEST_F(MotionTest, LevelSetsAreaAndThreshold) {
    struct Case {
        int level, area, threshold;
    } cases[] = {{1, 68, 47}, {5, 40, 35}, {10, 5, 20}};
    CMotionDetector d;
    for (const auto& c : cases) {
        d.SetDetectLevel(c.level);
        EXPECT_EQ(d.GetAreaPercent(), c.area) << c.level;
        EXPECT_EQ(d.GetPixelThreshold(), c.threshold) << c.level;
    }
}

// Changes exactly n examined pixels (every second pixel of the first rows) of cell (0, 0).
void ChangeExamined(std::vector<unsigned char>& pic, int w, int h, bool yuv, int n, int cw) {
    const int perRow = (cw + 1) / 2;
    for (int i = 0; i < n; ++i) {
        Paint(pic, w, h, yuv, (i % perRow) * 2, i / perRow, 1, 1, 200);
    }
}

TEST_F(MotionTest, CellLimitBoundaries) {
    struct Row {
        int w, h, level;  // level 0: defaults (area 50, threshold 35)
        int changed;
        bool motion;
    } rows[] = {
        // 640x480: cells 20x20, 100 examined, area 50 -> limit 200: 4 x 50 reaches it.
        {640, 480, 0, 50, true},
        {640, 480, 0, 49, false},
        // 320x240: cells 10x10, level 5 -> area 40, limit 40 raised to 50.
        {320, 240, 5, 13, true},
        {320, 240, 5, 12, false},
    };
    for (bool yuv : {false, true}) {
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message()
                         << r.w << "x" << r.h << " changed " << r.changed << " yuv " << yuv);
            CMotionDetector d;
            if (r.level) {
                d.SetDetectLevel(r.level);
            }
            ASSERT_EQ(d.Init(nullptr, r.w, r.h, yuv), 0);
            auto ref = Flat(r.w, r.h, yuv, 0);
            auto pic = ref;
            ChangeExamined(pic, r.w, r.h, yuv, r.changed, r.w / 32);
            d.ALgMotionDetect(ref.data(), r.w, r.h);  // becomes the reference
            EXPECT_EQ(d.ALgMotionDetect(pic.data(), r.w, r.h), r.motion);
        }
    }
}

// Feeds n pictures, four of a then four of b (motion is a change between pictures four apart).
std::vector<int> Feed(CMotionDetector& d, const std::vector<unsigned char>& a,
                      const std::vector<unsigned char>& b, int w, int h, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(d.MotionDetectRun(((i / 4) % 2 ? b : a).data(), w, h));
    }
    return out;
}

int FirstNonZero(const std::vector<int>& v) {
    for (int x : v) {
        if (x) {
            return x;
        }
    }
    return 0;
}

// A square moving in grid cell (column 2, row 1), counted from the top, in both layouts.
TEST_F(MotionTest, MovingSquareRaisesMotionUnlessMaskedBgrAndYuvAgree) {
    const int w = 320, h = 240;  // cells 10 x 10
    for (bool yuv : {false, true}) {
        for (bool masked : {false, true}) {
            SCOPED_TRACE(testing::Message() << "yuv " << yuv << " masked " << masked);
            CMotionDetector d;
            unsigned char map[CMotionDetector::kMapSize];
            std::memset(map, '0', sizeof map);
            if (!masked) {
                map[1 * 32 + 2] = '1';
            }
            d.SetDetectMap(map);
            d.SetDetectEnable(true);
            ASSERT_EQ(d.Init(nullptr, w, h, yuv), 0);
            auto a = Flat(w, h, yuv, 30);
            auto b = a;
            Paint(a, w, h, yuv, 20, 10, 10, 10, 220);
            Paint(b, w, h, yuv, 20, 10, 10, 10, 30);
            const auto results = Feed(d, a, b, w, h, 80);
            EXPECT_EQ(FirstNonZero(results), masked ? 0 : 1);
        }
    }
}

TEST_F(MotionTest, AllZeroMapAndDisabledNeverReport) {
    const int w = 320, h = 240;
    auto a = Flat(w, h, true, 0);
    auto b = Flat(w, h, true, 255);
    CMotionDetector off;
    ASSERT_EQ(off.Init(nullptr, w, h, true), 0);
    EXPECT_EQ(FirstNonZero(Feed(off, a, b, w, h, 80)), 0);

    CMotionDetector zeros;
    unsigned char map[CMotionDetector::kMapSize];
    std::memset(map, '0', sizeof map);
    zeros.SetDetectMap(map);
    zeros.SetDetectEnable(true);
    ASSERT_EQ(zeros.Init(nullptr, w, h, true), 0);
    EXPECT_EQ(FirstNonZero(Feed(zeros, a, b, w, h, 80)), 0);
}

TEST_F(MotionTest, NotifyIntervalGivesNewEventThenRepeat) {
    const int w = 320, h = 240;
    auto a = Flat(w, h, true, 0);
    auto b = Flat(w, h, true, 255);
    CMotionDetector d;
    d.SetDetectEnable(true);
    d.SetDetectSpaceTime(2);
    d.SetNotifySpaceTime(5);
    ASSERT_EQ(d.Init(nullptr, w, h, true), 0);
    EXPECT_EQ(FirstNonZero(Feed(d, a, b, w, h, 60)), 1);
    clock.Advance(3000);  // 3 s later: past the detect gap, inside the notify interval
    EXPECT_EQ(FirstNonZero(Feed(d, a, b, w, h, 8)), 2);
    clock.Advance(6000);
    EXPECT_EQ(FirstNonZero(Feed(d, a, b, w, h, 8)), 1);
}

TEST_F(MotionTest, FirstPicturesAfterInitAreNotAnalysed) {
    const int w = 320, h = 240;
    auto a = Flat(w, h, true, 0);
    auto b = Flat(w, h, true, 255);
    CMotionDetector d;
    d.SetDetectEnable(true);
    ASSERT_EQ(d.Init(nullptr, w, h, true), 0);
    const int start = d.GetFrameCount();
    ASSERT_GE(start, 0);
    ASSERT_LT(start, 16);
    const auto results = Feed(d, a, b, w, h, 60);
    // Pictures whose counter value was 24 or less are skipped.
    for (int i = 0; i <= 24 - start; ++i) {
        EXPECT_EQ(results[i], 0) << i;
    }
    EXPECT_EQ(FirstNonZero(results), 1);
    EXPECT_EQ(d.Init(nullptr, 0, 10, true), -1);
}

}  // namespace
