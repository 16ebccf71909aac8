/*
 * Draws a known four-quadrant YUV 4:2:0 frame through the OpenGL renderer, reads the framebuffer
 * back and checks colours at quadrant centres, after a crop and under grid and icon overlays; a
 * second test feeds the same frame through the video window's frame callback. The QApplication is
 * built once per suite, only when DISPLAY is set, and every test skips without a display or a
 * valid GL context.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <vector>

#include "core/services/Globals.h"
#include "live/D3DRenderer.h"
#include "live/VideoWnd.h"
#include "tests/fixtures/Wait.h"

using ztx::fixtures::kDeadlineMs;

namespace {

// One pixel's luma and two chroma values, shared by a whole 2x2 block in the chroma planes.
struct Yuv {
    unsigned char y, u, v;
};

// BT.601 limited-range triplets of pure colours.
constexpr Yuv kRed{81, 90, 240}, kGreen{145, 54, 34}, kBlue{41, 240, 110}, kWhite{235, 128, 128};

// A frame of four quadrants: red, green / blue, white.
std::vector<unsigned char> Quadrants(int w, int h) {
    // Planar layout of full-size Y, then U, then V at quarter size: for 160x120 that is 19200 +
    // 4800 + 4800 = 28800 bytes, which is 160*120*3/2.
    std::vector<unsigned char> f(w * h * 3 / 2);
    unsigned char* Y = f.data();
    unsigned char* U = Y + w * h;
    unsigned char* V = U + (w / 2) * (h / 2);
    auto at = [&](int x, int y) {
        return y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Y[y * w + x] = at(x, y).y;
        }
    }
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            // Each chroma sample takes the colour of its block's top-left pixel; with 160x120 the
            // quadrant edges (80, 60) are even, so no block straddles two colours.
            U[y * (w / 2) + x] = at(2 * x, 2 * y).u;
            V[y * (w / 2) + x] = at(2 * x, 2 * y).v;
        }
    }
    return f;
}

void ExpectColour(const QImage& img, int x, int y, QColor want) {
    const QColor got = img.pixelColor(x, y);
    // A tolerance of 12 per channel absorbs rounding in the YUV-to-RGB conversion and scaling.
    EXPECT_NEAR(got.red(), want.red(), 12) << x << "," << y;
    EXPECT_NEAR(got.green(), want.green(), 12) << x << "," << y;
    EXPECT_NEAR(got.blue(), want.blue(), 12) << x << "," << y;
}

class RendererGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without a display the app stays null and SetUp skips every test.
        if (std::getenv("DISPLAY") == nullptr) {
            return;
        }
        // Static, because QApplication keeps the argc and argv it was given for its whole life.
        static int argc = 1;
        static char name[] = "live_gl_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void SetUp() override {
        if (app_ == nullptr) {
            GTEST_SKIP() << "no display";
        }
    }
    QImage Draw(CD3DRenderer& r, const std::vector<unsigned char>& frame, int w, int h, QRect dst,
                QRect crop) {
        EXPECT_EQ(r.DisplayBuffer(frame.data(), w, h, dst.x(), dst.y(), dst.width(), dst.height(), crop.x(),
                                  crop.y(), crop.width(), crop.height()),
                  0);
        // Lets the renderer paint before the framebuffer is read.
        QCoreApplication::processEvents();
        return r.grabFramebuffer();
    }
    static QApplication* app_;
};
QApplication* RendererGl::app_ = nullptr;

}  // namespace

TEST_F(RendererGl, DrawsKnownYuvFrameWithCropAndOverlays) {
    CD3DRenderer r;
    r.resize(320, 240);
    r.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&r));
    if (!r.isValid()) {
        GTEST_SKIP() << "no OpenGL context";
    }
    ASSERT_EQ(r.InitD3D(&r, 320, 240), 0);
    const auto frame = Quadrants(160, 120);

    // The 160x120 frame is scaled 2x into 320x240, so quadrant centres land at (80,60), (240,60),
    // (80,180) and (240,180).
    QImage img = Draw(r, frame, 160, 120, QRect(0, 0, 320, 240), QRect(0, 0, 160, 120));
    ExpectColour(img, 80, 60, Qt::red);
    ExpectColour(img, 240, 60, Qt::green);
    ExpectColour(img, 80, 180, Qt::blue);
    ExpectColour(img, 240, 180, Qt::white);

    // Crop the right half into the left half of the window: bars stay black.
    img = Draw(r, frame, 160, 120, QRect(0, 0, 160, 240), QRect(80, 0, 80, 120));
    // Crop x 80..160 holds green over white; scaled 2x into the 160-wide target, its centre column
    // is x 80, and (240,120) lies outside the target.
    ExpectColour(img, 80, 60, Qt::green);
    ExpectColour(img, 80, 180, Qt::white);
    ExpectColour(img, 240, 120, Qt::black);

    // Overlays: one outlined grid cell and the motion icon of a narrow window.
    char grid[CD3DRenderer::kGridCells];
    std::fill(std::begin(grid), std::end(grid), '0');
    grid[0] = '1';
    r.SetGrid(grid, 0);
    r.m_nIconSel = 4;
    img = Draw(r, frame, 160, 120, QRect(0, 0, 320, 240), QRect(0, 0, 160, 120));
    ExpectColour(img, 0, 5, Qt::blue);  // left and right edge of cell (0, 0): 320/32 = 10 wide
    ExpectColour(img, 10, 5, Qt::blue);
    // Inside the outlined cell the frame's red shows through.
    ExpectColour(img, 5, 5, Qt::red);
    const QRect icon = r.IconRect();
    // A 16x16 icon 19 pixels in from the right edge and 5 down.
    EXPECT_EQ(icon, QRect(320 - 19, 5, 16, 16));
    ExpectColour(img, icon.center().x(), icon.center().y(), QColor(220, 0, 0));
}

// The video window's accelerated path: a YUV frame handed to the window shows through its
// renderer child.
TEST_F(RendererGl, VideoWindowShowsYuvFrameThroughRenderer) {
    // The global is set around construction and frame delivery and cleared on every exit, skip
    // included, so later tests see it at 0.
    g_bD3DOutput = 1;
    CVideoWnd wnd;
    g_bD3DOutput = 0;
    wnd.resize(320, 240);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    wnd.PlayFile("/nonexistent.avi", 0);  // no player: only the window's playback state is set
    const auto frame = Quadrants(160, 120);
    int player = 0;
    g_bD3DOutput = 1;
    // Three frames 50 ms apart give the window time to create and show its renderer child.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(
            CVideoWnd::PlayFrameCallback(&player, &wnd, const_cast<unsigned char*>(frame.data()), 160, 120),
            0);
        QTest::qWait(50);
    }
    auto* renderer = wnd.findChild<CD3DRenderer*>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer->isVisible(); }, kDeadlineMs));
    if (!renderer->isValid()) {
        g_bD3DOutput = 0;
        GTEST_SKIP() << "no OpenGL context";
    }
    const QImage img = renderer->grabFramebuffer();
    g_bD3DOutput = 0;
    ExpectColour(img, 80, 60, Qt::red);
    ExpectColour(img, 240, 180, Qt::white);
    wnd.StopPlay();
}
