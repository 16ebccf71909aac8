#include <gtest/gtest.h>

#include <string>

#include "live/D3DRenderer.h"
#include "live/VideoGeometry.h"

using namespace live;

TEST(RendererCrop, RoundsUpToEvenAndStaysInside) {
    struct Case {
        int srcW, srcH;
        QRect in, out;
    } cases[] = {
        {100, 100, {1, 1, 99, 99}, {2, 2, 98, 98}},
        {100, 100, {40, 0, 80, 100}, {40, 0, 60, 100}},  // reaching past the right edge
        {640, 360, {0, 0, 640, 360}, {0, 0, 640, 360}},
        {642, 362, {3, 5, 321, 181}, {4, 6, 322, 182}},
    };
    for (const auto& c : cases) {
        int x = c.in.x(), y = c.in.y(), w = c.in.width(), h = c.in.height();
        CD3DRenderer::NormaliseCrop(c.srcW, c.srcH, x, y, w, h);
        EXPECT_EQ(QRect(x, y, w, h), c.out);
    }
}

TEST(VideoGeometry, DisplayRect) {
    struct Case {
        int mode, cw, ch, sw, sh;
        QRect rect;
        int bars;
    } cases[] = {
        {1, 320, 240, 0, 0, {0, 30, 320, 180}, 0},  // 16:9 in 4:3: bars top and bottom
        {2, 400, 200, 0, 0, {67, 0, 266, 200}, 1},  // 4:3 in 2:1: bars left and right
        {-1, 640, 480, 0, 0, {0, 0, 640, 480}, 0},  // no source yet: whole area
        {-1, 640, 480, 1280, 720, {0, 60, 640, 360}, 0},
        {0, 640, 480, 1280, 720, {0, 0, 640, 480}, 0},  // resize: whole area
        {4, 300, 300, 0, 0, {66, 0, 168, 300}, 1},
    };
    for (const auto& c : cases) {
        QRect r;
        EXPECT_EQ(GetDisplayRect(c.mode, c.cw, c.ch, c.sw, c.sh, &r), c.bars) << c.mode;
        EXPECT_EQ(r, c.rect) << c.mode;
    }
}

// A picture within 3 % of its display rectangle is drawn 1:1, centred and cut evenly on even
// co-ordinates (or with bars); every other size keeps the aspect mode and the whole picture.
TEST(VideoGeometry, PicturePlacement) {
    struct Case {
        const char* what;
        int mode, cw, ch, sw, sh;
        QRect display, source;
        bool oneToOne;
    } cases[] = {
        {"1080p full screen below a title bar",
         -1,
         1918,
         1062,
         1920,
         1080,
         {0, 0, 1918, 1062},
         {0, 8, 1918, 1062},
         true},
        {"the same in Resize", 0, 1918, 1062, 1920, 1080, {0, 0, 1918, 1062}, {0, 8, 1918, 1062}, true},
        {"the same in 16:9", 1, 1918, 1062, 1920, 1080, {0, 0, 1918, 1062}, {0, 8, 1918, 1062}, true},
        {"720p full screen", -1, 1278, 702, 1280, 720, {0, 0, 1278, 702}, {0, 8, 1278, 702}, true},
        {"a little larger: bars", -1, 1950, 1100, 1920, 1080, {15, 10, 1920, 1080}, {0, 0, 1920, 1080}, true},
        {"odd cut: 2 left, 3 right", 0, 1915, 1075, 1920, 1080, {0, 0, 1915, 1075}, {2, 2, 1915, 1075}, true},
        {"portrait in 9:16", 4, 1062, 1918, 1080, 1920, {0, 0, 1062, 1918}, {8, 0, 1062, 1918}, true},
        {"4:3 picture in 4:3 mode",
         2,
         1918,
         1062,
         1440,
         1080,
         {239, 0, 1440, 1062},
         {0, 8, 1440, 1062},
         true},
        {"exactly 3 % smaller", 0, 970, 970, 1000, 1000, {0, 0, 970, 970}, {14, 14, 970, 970}, true},
        {"just over 3 % smaller", 0, 969, 969, 1000, 1000, {0, 0, 969, 969}, {0, 0, 1000, 1000}, false},
        {"3.7 % cut: the mode's rectangle",
         -1,
         1918,
         1040,
         1920,
         1080,
         {35, 0, 1848, 1040},
         {0, 0, 1920, 1080},
         false},
        {"4:3 mode on a 16:9 picture",
         2,
         1918,
         1062,
         1920,
         1080,
         {251, 0, 1416, 1062},
         {0, 0, 1920, 1080},
         false},
        {"grid cell", -1, 478, 270, 640, 360, {0, 1, 478, 268}, {0, 0, 640, 360}, false},
        {"enlarged: twice the picture", -1, 1280, 720, 640, 360, {0, 0, 1280, 720}, {0, 0, 640, 360}, false},
        {"no picture yet", -1, 640, 480, 0, 0, {0, 0, 640, 480}, {0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        const PicturePlacement p = PlacePicture(c.mode, c.cw, c.ch, c.sw, c.sh);
        EXPECT_EQ(p.display, c.display) << c.what;
        EXPECT_EQ(p.source, c.source) << c.what;
        EXPECT_EQ(p.oneToOne, c.oneToOne) << c.what;
        if (p.oneToOne) {
            EXPECT_EQ(p.display.size(), p.source.size()) << c.what;
            EXPECT_TRUE(QRect(0, 0, c.sw, c.sh).contains(p.source)) << c.what;
        }
    }
}

TEST(VideoGeometry, ZoomCrop) {
    QRect crop(1, 2, 3, 4);
    EXPECT_TRUE(ComputeZoomCrop(1.0, {5, 5}, {0, 0, 100, 100}, 640, 360, &crop));
    EXPECT_EQ(crop, QRect(0, 0, 640, 360));
    // Zooming 2x at the picture's centre keeps the centre in place.
    EXPECT_TRUE(ComputeZoomCrop(2.0, {50, 50}, {0, 0, 100, 100}, 640, 360, &crop));
    EXPECT_EQ(crop, QRect(160, 90, 320, 180));
    // A point in the black bar above the picture leaves the crop unchanged.
    EXPECT_FALSE(ComputeZoomCrop(2.0, {50, 5}, {0, 30, 100, 40}, 640, 360, &crop));
    EXPECT_EQ(crop, QRect(160, 90, 320, 180));
}

// The crop a software-path frame starts with: the last wheel point scaled into the picture, the
// zoom around it, never beyond the picture's edge.
TEST(VideoGeometry, WheelZoomCrop) {
    struct Case {
        const char* what;
        double z;
        QPoint wheel;
        int cw, ch;
        QRect crop;
    };
    const Case cases[] = {
        {"no zoom", 1.0, {10, 10}, 100, 100, {0, 0, 640, 360}},
        {"2x at the centre", 2.0, {50, 50}, 100, 100, {160, 90, 320, 180}},
        {"2x at the top left", 2.0, {0, 0}, 100, 100, {0, 0, 320, 180}},
        {"a point past the right and bottom edge", 2.0, {150, 130}, 100, 100, {320, 180, 320, 180}},
        {"1.44x, truncated", 1.44, {25, 75}, 200, 100, {24, 82, 444, 250}},
        {"no client size yet", 2.0, {50, 50}, 0, 0, {0, 0, 640, 360}},
    };
    for (const Case& c : cases) {
        const QRect crop = WheelZoomCrop(c.z, c.wheel, c.cw, c.ch, 640, 360);
        EXPECT_EQ(crop, c.crop) << c.what;
        EXPECT_TRUE(QRect(0, 0, 640, 360).contains(crop)) << c.what;
    }
}

TEST(VideoGeometry, MotionRubberBand) {
    std::string grid(32 * 24, '0');
    grid[1] = '1';
    // On 320 x 240 cell (0, 0) is centred at (5, 5): a drag to (6, 6) marks exactly that cell.
    SweepMotionGrid(grid.data(), 320, 240, {0, 0}, {6, 6});
    EXPECT_EQ(grid[0], '2');
    EXPECT_EQ(grid[1], '1');
    EXPECT_EQ(grid.substr(2).find('2'), std::string::npos);
    // Swept over cell 1 and back: the swept '1' ends as '0'.
    SweepMotionGrid(grid.data(), 320, 240, {0, 0}, {16, 6});
    EXPECT_EQ(grid[1], '2');
    SweepMotionGrid(grid.data(), 320, 240, {0, 0}, {6, 6});
    CommitMotionGrid(grid.data());
    EXPECT_EQ(grid[0], '1');
    EXPECT_EQ(grid[1], '0');
}

// The wheel's new centre is looked up in the picture as it is shown: through the current crop.
TEST(VideoGeometry, ZoomCentreThroughCurrentCrop) {
    struct Case {
        QPoint p;
        QRect display, crop;
        QPoint out;
    } cases[] = {
        {{100, 50}, {0, 0, 200, 100}, {0, 0, 400, 200}, {100, 50}},      // not zoomed: unchanged
        {{100, 50}, {0, 0, 200, 100}, {200, 100, 200, 100}, {150, 75}},  // lower right quarter shown
        {{0, 0}, {0, 0, 200, 100}, {200, 100, 200, 100}, {100, 50}},
        {{60, 30}, {20, 0, 160, 100}, {0, 0, 200, 100}, {40, 15}},  // bars left and right
        {{7, 9}, {0, 0, 200, 100}, {}, {7, 9}},                     // no crop yet
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MapZoomCentre(c.p, c.display, c.crop, 400, 200), c.out) << c.p.x() << "," << c.p.y();
    }
}
