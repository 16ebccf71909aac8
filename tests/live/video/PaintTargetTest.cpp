#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include "live/PaintTarget.h"
#include "tests/fixtures/ScreenImage.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace {

constexpr QRgb kDirect = 0xFF20C040;   // written straight into the store
constexpr QRgb kPainter = 0xFF4020C0;  // drawn by the painter when the store is refused

// Fills its middle the way a video window does: straight into the store when allowed.
class Writer : public QWidget {
public:
    using QWidget::QWidget;
    QRect Area() const { return rect().adjusted(10, 10, -10, -10); }
    int direct = 0, refused = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QRect area = Area();
        const live::PaintTarget t = live::DirectPaintTarget(painter, event->region(), area);
        if (t.bits == nullptr) {
            ++refused;
            painter.fillRect(area, QColor::fromRgb(kPainter));
            return;
        }
        ++direct;
        for (int y = 0; y < area.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(t.bits + y * t.stride);
            std::fill_n(row, area.width(), kDirect);
        }
    }
};

struct Fixture {
    struct App {
        App() { EnsureApp("live_video_test"); }
    } app;  // before the first widget
    QWidget window;
    Writer* writer = nullptr;
    Fixture() {
        window.resize(300, 200);
        writer = new Writer(&window);
        writer->setAttribute(Qt::WA_OpaquePaintEvent);
        writer->setGeometry(40, 30, 200, 120);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(QTest::qWaitFor([&] { return writer->direct + writer->refused > 0; }, kDeadlineMs));
    }
};

// The whole area in one paint: the pixels land at the widget's place in the window's store.
TEST(PaintTarget, WholeAreaIsWrittenInPlace) {
    Fixture f;
    ASSERT_GT(f.writer->direct, 0);
    const QImage shown = ztx::test::OnScreen(f.writer);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(kDirect, shown.pixel(10, 10));
    EXPECT_EQ(kDirect, shown.pixel(189, 109));
    EXPECT_EQ(qRgb(0, 0, 0), shown.pixel(9, 9) | 0xFF000000u);
    EXPECT_EQ(qRgb(0, 0, 0), shown.pixel(190, 110) | 0xFF000000u);
}

// Refused where writing would be wrong: a paint of only part of the area, and an opaque widget
// lying over the area (Qt does not paint it again). The painter draws the area instead.
TEST(PaintTarget, RefusedWhereThePaintDoesNotOwnTheArea) {
    {
        Fixture f;
        f.writer->direct = f.writer->refused = 0;
        f.writer->repaint(QRect(0, 0, 50, 50));
        EXPECT_EQ(1, f.writer->refused);
        EXPECT_EQ(0, f.writer->direct);
    }
    {
        Fixture f;
        QWidget cover(&f.window);
        cover.setAutoFillBackground(true);
        QPalette pal = cover.palette();
        pal.setColor(QPalette::Window, Qt::white);
        cover.setPalette(pal);
        cover.setGeometry(100, 60, 60, 40);  // over the writer's area
        cover.show();
        QTest::qWait(50);
        f.writer->direct = f.writer->refused = 0;
        f.writer->update();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.writer->direct + f.writer->refused > 0; }, kDeadlineMs));
        EXPECT_EQ(0, f.writer->direct);
        const QImage shown = ztx::test::OnScreen(&f.window);
        EXPECT_EQ(qRgb(255, 255, 255), shown.pixel(120, 80) | 0xFF000000u) << "the cover was overwritten";
        EXPECT_EQ(kPainter, shown.pixel(60, 50));
    }
}

// A grab paints into a pixmap's own image: the area lands at the same place there.
TEST(PaintTarget, GrabGetsTheAreaInPlace) {
    Fixture f;
    const QImage grabbed = f.writer->grab().toImage();
    EXPECT_EQ(kDirect, grabbed.pixel(10, 10) | 0xFF000000u);
    EXPECT_EQ(kDirect, grabbed.pixel(189, 109) | 0xFF000000u);
    EXPECT_EQ(qRgb(0, 0, 0), grabbed.pixel(9, 9) | 0xFF000000u);
    EXPECT_EQ(qRgb(0, 0, 0), grabbed.pixel(190, 110) | 0xFF000000u);
}

}  // namespace
