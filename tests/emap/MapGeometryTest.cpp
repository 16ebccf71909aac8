// Zoom steps, the picture transform, pan limits, popup cascade and the picture size check.
#include <gtest/gtest.h>

#include "emap/MapGeometry.h"
#include "emap/MapPicture.h"

using namespace emap;

// From zoom 1, multiplies by the step factor while it is allowed: 7 steps in end near 4.768, and
// 10 steps out end near 0.107.
TEST(MapGeometry, ZoomStopsAfterSevenStepsInAndTenOut) {
    struct Case {
        bool in;
        int steps;
        double last;
    };
    for (const Case& c : {Case{true, 7, 4.768}, Case{false, 10, 0.107}}) {
        double zoom = 1.0;
        int steps = 0;
        while (c.in ? CanZoomIn(zoom) : CanZoomOut(zoom)) {
            zoom *= c.in ? kZoomInFactor : kZoomOutFactor;
            ++steps;
        }
        EXPECT_EQ(steps, c.steps) << (c.in ? "in" : "out");
        EXPECT_NEAR(zoom, c.last, 0.001);
    }
}

TEST(MapGeometry, StoredZoom) {
    // Zero and negative stored values fall back to 1; a positive value is read as thousandths, so
    // 1500 gives 1.5.
    EXPECT_DOUBLE_EQ(ZoomFromParam(0), 1.0);
    EXPECT_DOUBLE_EQ(ZoomFromParam(-5), 1.0);
    EXPECT_DOUBLE_EQ(ZoomFromParam(1500), 1.5);  // not a step: as stored
    // Each step reached from 1 comes back exactly from its rounded thousandths.
    double zoom = 1.0;
    for (int i = 0; i < 7; ++i) {
        zoom *= kZoomInFactor;
        // In-steps must come back exactly. Out-steps are only checked to within 1e-12, since
        // products such as 0.4096 are not whole thousandths.
        EXPECT_EQ(ZoomFromParam(ZoomToParam(zoom)), zoom) << i;
    }
    zoom = 1.0;
    for (int i = 0; i < 10; ++i) {
        zoom *= kZoomOutFactor;
        EXPECT_NEAR(ZoomFromParam(ZoomToParam(zoom)), zoom, 1e-12) << i;
    }
}

// The offset is scaled with each zoom step; the canvas point must map back to the picture point to
// within 1e-9.
TEST(MapGeometry, PicturePointsSurviveZoomAndPan) {
    // An icon's picture point lands on the same picture pixel at every zoom and pan.
    const QPointF picture(1234, 567);
    double zoom = 1.0;
    QPointF offset(-300, -120);
    for (int i = 0; i < 7; ++i) {
        zoom *= kZoomInFactor;
        offset *= kZoomInFactor;
        const QPointF canvas = PictureToCanvas(picture, zoom, offset);
        const QPointF back = CanvasToPicture(canvas, zoom, offset);
        EXPECT_NEAR(back.x(), picture.x(), 1e-9);
        EXPECT_NEAR(back.y(), picture.y(), 1e-9);
    }
}

TEST(MapGeometry, PanKeepsALargePictureOverTheCanvasAndASmallOneStill) {
    struct Case {
        double margin, drag, picture, canvas, expect;
    };
    // A picture of 1000 on a canvas of 400 allows margins from -600 to 0. From margin -500, a drag
    // of -300 would reach -800, so only -100 of it is applied. A picture no wider than the canvas
    // gets no drag at all.
    const Case cases[] = {
        {0, -100, 1000, 400, -100},     // within range
        {0, 50, 1000, 400, 0},          // would uncover the left edge
        {-500, -300, 1000, 400, -100},  // stops at canvas - picture = -600
        {0, -100, 300, 400, 0},         // smaller than the canvas: no pan
        {0, 100, 400, 400, 0},          // equal: no pan
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ClampDragAxis(c.margin, c.drag, c.picture, c.canvas), c.expect)
            << c.margin << " " << c.drag << " " << c.picture;
    }
}

TEST(MapGeometry, AlarmPopupsCascadeInsideTheArea) {
    const QRect area(0, 0, 1280, 800);
    const QSize popup(322, 200);
    const QPoint first = CascadePosition(0, popup, area);
    // The first popup is centred at (479, 300), and each later index adds (10, 20).
    EXPECT_EQ(first, QPoint((1280 - 322) / 2, (800 - 200) / 2));
    EXPECT_EQ(CascadePosition(1, popup, area), first + QPoint(10, 20));
    EXPECT_EQ(CascadePosition(3, popup, area), first + QPoint(30, 60));
    // Index 30 would reach y = 900 if nothing adjusted it, so these 40 indices check that every
    // popup stays inside the area.
    for (int n = 0; n < 40; ++n) {
        const QRect r(CascadePosition(n, popup, area), popup);
        EXPECT_TRUE(area.contains(r)) << n;
    }
}

TEST(MapGeometry, IconCaptionPosition) {
    // With these arguments: 6 gives 36 + 8 = 44, 3 gives 48 - 8 = 40, and 40 gives 0.
    EXPECT_EQ(IconTextX(120, 6), (120 - 48) / 2 + 8);
    EXPECT_EQ(IconTextX(120, 3), (120 - 24) / 2 - 8);
    EXPECT_EQ(IconTextX(120, 40), 0);
}

TEST(MapPictureSize, SizeLimitOfAChosenFile) {
    constexpr std::int64_t MB = 1048576;
    struct Case {
        const char* path;
        std::int64_t bytes;
        int limit;
    };
    // A result of 0 means the file passes. A jpg of 11 MB reports 10 in either letter case, while
    // 10.5 MB passes. Any file over 100 MB reports 100, and a bmp of 50 MB passes.
    const Case cases[] = {
        {"/m/plan.jpg", 11 * MB, 10},     {"/m/plan.jpg", 10 * MB + MB / 2, 0},
        {"/m/plan.JPG", 11 * MB, 10},     {"/m/plan.bmp", 50 * MB, 0},
        {"/m/plan.bmp", 101 * MB, 100},   {"/m/plan.jpg", 101 * MB, 100},
        {"/m/plan.png", 100 * MB + 5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureSizeLimitExceeded(QString::fromUtf8(c.path), c.bytes), c.limit)
            << c.path << " " << c.bytes;
    }
}
