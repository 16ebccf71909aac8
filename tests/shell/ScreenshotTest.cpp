#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include "ShellFixture.h"

// Logs in through the real dialog and saves the main window as a PNG beside the build.
TEST(Screenshot, MainWindowAfterLogin) {
    const bool needDisplay = qEnvironmentVariableIsSet("ZTX_REQUIRE_DISPLAY");
    if (!needDisplay) {
        GTEST_SKIP() << "runs under xvfb-run (app_shell_screenshot_xvfb)";
    }
    ShellFixture f;
    ASSERT_NE(QGuiApplication::platformName(), "offscreen");
    f.Open();
    ASSERT_EQ(g_bLoggedIn.load(), 1);
    f.frame->showMaximized();
    QTest::qWait(1200);  // a few gauge ticks
    const QImage shot = f.frame->grab().toImage();
    const QString dir = qEnvironmentVariable("ZTX_SCREENSHOT_DIR", QDir::tempPath());
    const QString path = dir + "/main-window.png";
    ASSERT_TRUE(shot.save(path, "PNG")) << path.toStdString();
    // Not blank: many different colours (menu, bar, icons, tabs).
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3) {
        for (int x = 0; x < shot.width(); x += 3) {
            colours.insert(shot.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 20);
    EXPECT_GT(shot.width(), 600);
}
