// A 1080p camera full screen on a 1920 x 1080 screen, the way the operator gets there (the cell's
// full-screen button): the cell keeps its title bar, and the picture is drawn pixel for pixel into
// the 1918 x 1062 video window, its rows cut evenly top and bottom, not resampled. In the normal
// view the same picture keeps its aspect mode. The screen comes from the test's offscreen
// platform configuration (Screen1920x1080.json).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "Viewcore.h"
#include "core/db/Db.h"
#include "fixtures/RtspServer.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/VideoGeometry.h"
#include "live/VideoWnd.h"
#include "live/toolbar/LiveToolBar.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/ScreenImage.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace {

// The loopback picture's quadrants: grey, red / green, blue.
enum class Quadrant { Grey, Red, Green, Blue, Other };

Quadrant Classify(QRgb p) {
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (r > 100 && r < 160 && g > 100 && g < 160 && b > 100 && b < 160) {
        return Quadrant::Grey;
    }
    if (r > 180 && g < 80 && b < 80) {
        return Quadrant::Red;
    }
    if (g > 180 && r < 80 && b < 80) {
        return Quadrant::Green;
    }
    if (b > 180 && r < 80 && g < 80) {
        return Quadrant::Blue;
    }
    return Quadrant::Other;
}

// Waits until the window has painted a picture taken after this call.
bool NewPicturePainted(CVideoWnd* wnd) {
    const int from = wnd->FramesPainted();
    return QTest::qWaitFor([&] { return wnd->FramesPainted() > from + 2; }, 60000);
}

}  // namespace

TEST(FullScreenPicture, A1080pCameraFullScreenIsDrawnOneToOne) {
    EnsureApp("live_fullscreen_test");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen, QRect(0, 0, 1920, 1080)) << "the offscreen screen of Screen1920x1080.json";
    TempProgramDir home;
    ztx::test::LiveSession session;
    session.BeginLiveSession();
    g_bFullScreen = 0;
    ztx::fixtures::RtspServer server({.width = 1920, .height = 1080, .fps = 10, .keyInterval = 10});
    ASSERT_TRUE(server.Start());
    const int id = ztx::test::AddTestCamera({.name = "Hall", .viewindex = 1, .url = server.Url("/h264")});
    ASSERT_EQ(DbSetParamInt(kParamViewNum, 1), 0);

    std::unique_ptr<CLiveDlg> page;
    ztx::test::ShowLivePage(page, 5);
    ASSERT_FALSE(HasFatalFailure());
    CLiveCellDlg* cell = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (cell = page->FindCameraCell(id)) != nullptr; }, kDeadlineMs));
    CVideoWnd* wnd = cell->VideoWnd();
    ASSERT_TRUE(NewPicturePainted(wnd));

    // The normal view: the picture keeps its aspect mode (the source's ratio) and is scaled.
    live::PicturePlacement shown = wnd->ShownPlacement();
    QRect modeRect;
    live::GetDisplayRect(wnd->m_nAspectMode, wnd->width(), wnd->height(), 1920, 1080, &modeRect);
    EXPECT_FALSE(shown.oneToOne);
    EXPECT_EQ(shown.display, modeRect);
    EXPECT_EQ(shown.source, QRect(0, 0, 1920, 1080));

    // Full screen through the cell's own button: the cell covers the screen, title bar and all.
    QToolButton* full = cell->ToolBar()->Button(CLiveToolBar::kCmdFullScreen);
    ASSERT_NE(full, nullptr);
    QTest::mouseClick(full, Qt::LeftButton);
    ASSERT_TRUE(g_bFullScreen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->geometry() == screen; }, kDeadlineMs));
    EXPECT_EQ(cell->size(), screen.size());
    EXPECT_TRUE(cell->ToolBar()->isVisible());
    ASSERT_EQ(wnd->size(), QSize(1918, 1080 - 2 - CLiveCellDlg::kTitleHeight));
    ASSERT_TRUE(NewPicturePainted(wnd));

    // Pixel for pixel: the whole window shows the picture, 18 rows cut (8 above, 10 below, the
    // cut starting on an even row) and 2 columns at the right.
    shown = wnd->ShownPlacement();
    EXPECT_TRUE(shown.oneToOne);
    EXPECT_EQ(shown.display, QRect(0, 0, 1918, 1062));
    EXPECT_EQ(shown.source, QRect(0, 8, 1918, 1062));
    const QImage image = ztx::test::OnScreen(wnd);
    ASSERT_EQ(image.size(), QSize(1918, 1062));
    // The quadrants meet exactly at picture column 960 and picture row 540 (window row 532),
    // which a picture resampled into the window misses by a pixel.
    EXPECT_EQ(Classify(image.pixel(2, 300)), Quadrant::Grey);
    EXPECT_EQ(Classify(image.pixel(1915, 300)), Quadrant::Red);
    EXPECT_EQ(Classify(image.pixel(959, 300)), Quadrant::Grey);
    EXPECT_EQ(Classify(image.pixel(960, 300)), Quadrant::Red);
    EXPECT_EQ(Classify(image.pixel(300, 531)), Quadrant::Grey);
    EXPECT_EQ(Classify(image.pixel(300, 532)), Quadrant::Green);
    EXPECT_EQ(Classify(image.pixel(960, 532)), Quadrant::Blue);
    EXPECT_EQ(Classify(image.pixel(1915, 1060)), Quadrant::Blue);

    // Back to the normal view: the aspect mode again.
    QTest::mouseClick(full, Qt::LeftButton);
    ASSERT_FALSE(g_bFullScreen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd->width() < 1000; }, kDeadlineMs));
    ASSERT_TRUE(NewPicturePainted(wnd));
    shown = wnd->ShownPlacement();
    live::GetDisplayRect(wnd->m_nAspectMode, wnd->width(), wnd->height(), 1920, 1080, &modeRect);
    EXPECT_FALSE(shown.oneToOne);
    EXPECT_EQ(shown.display, modeRect);

    page->ShutdownPage();
    page.reset();
    session.EndLiveSession();
}
