// Map previews of a live camera from the loopback RTSP server: frames reach the popup, and a
// camera that a view already shows keeps its view while the popup listens beside it.
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "emap/CameraIconWnd.h"
#include "emap/CameraPopupDlg.h"
#include "emap/MapDlg.h"
#include "emap/MapPanelDlg.h"
#include "emap/MapWnd.h"
#include "fixtures/RtspServer.h"
#include "live/EngineLink.h"
#include "live/LiveDlg.h"
#include "live/VideoWnd.h"
#include "tests/emap/MapTestSupport.h"
#include "tests/fixtures/OpenDeadline.h"
#include "tests/fixtures/Wait.h"

using ztx::fixtures::kDeadlineMs;

namespace {

// True when each of red, green and blue differs by at most tol; alpha is not compared.
bool Near(QColor got, QColor want, int tol) {
    return std::abs(got.red() - want.red()) <= tol && std::abs(got.green() - want.green()) <= tol &&
           std::abs(got.blue() - want.blue()) <= tol;
}

class MapLive : public emaptest::MapFixture {
protected:
    void SetUp() override {
        MapFixture::SetUp();
        // A 320 x 180 loopback RTSP server, started before the camera row points at it.
        ztx::fixtures::RtspServer::Options options;
        options.width = 320;
        options.height = 180;
        server_ = std::make_unique<ztx::fixtures::RtspServer>(options);
        ASSERT_TRUE(server_->Start());
        CameraRecord cam{};
        std::strcpy(cam.ip, "127.0.0.1");
        std::strcpy(cam.status, "1");
        std::strcpy(cam.type, "1");
        std::strcpy(cam.streammode, "0");
        std::strcpy(cam.username, "u");
        std::strcpy(cam.password, "p@ss");
        DeviceRecord device{};
        std::strcpy(device.name, "Door");
        ProfileRecord profile{};
        std::strcpy(profile.protocol, "1");
        std::snprintf(profile.rtspurl, sizeof profile.rtspurl, "%s", server_->Url("/h264").c_str());
        // Stores the camera with one profile used for both streams, in group 1; the call fills
        // cam.id, which the tests use from here on.
        ASSERT_EQ(DbAddCamera(&cam, &device, &profile, &profile, 1), 0);
        id_ = cam.id;
        // What the connection pass does for every enabled camera.
        cam_ = live::eng::AddIpCamera(id_, "Door", "127.0.0.1", false);
        ASSERT_NE(cam_, nullptr);
        const std::string url = CLiveDlg::BuildStreamUrl(cam, profile).toStdString();
        // This object's scope covers only the call that opens the main stream.
        const ztx::fixtures::LongOpenDeadline longOpen;
        ASSERT_EQ(live::eng::OpenMainStreamVideo(cam_, url, false), 0);
    }
    void TearDown() override {
        // The page goes first and the server last, so the stream source outlives the widgets
        // showing it.
        page_.reset();
        MapFixture::TearDown();
        server_.reset();
    }
    // The page is 640 wider than its tree. The wait for exposure comes before mapToGlobal, and the
    // camera is dropped at canvas point (100, 100).
    CCameraIconWnd* PlaceIcon() {
        page_ = std::make_unique<CMapDlg>();
        page_->resize(CMapDlg::kTreeWidth + 640, 480);
        page_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
        CMapWnd* canvas = page_->Panel()->Canvas();
        return canvas->DropCamera(id_, canvas->mapToGlobal(QPoint(100, 100)));
    }
    static void DoubleClick(QWidget* w) {
        // Sends the double click to the top-level window at widget point (60, 20).
        QTest::mouseDClick(w->window()->windowHandle(), Qt::LeftButton, {},
                           w->mapTo(w->window(), QPoint(60, 20)));
    }
    // The test picture: top-right red, bottom-left green, bottom-right blue.
    static void ExpectPattern(CVideoWnd* wnd) {
        // Samples at a quarter or three quarters of the width and an eighth of the height above or
        // below the middle; a tolerance of 60 per channel allows for coding and scaling error.
        const QImage shot = wnd->grab().toImage();
        const int w = shot.width(), h = shot.height();
        EXPECT_TRUE(Near(shot.pixelColor(w * 3 / 4, h / 2 - h / 8), QColor(255, 0, 0), 60));
        EXPECT_TRUE(Near(shot.pixelColor(w / 4, h / 2 + h / 8), QColor(0, 255, 0), 60));
        EXPECT_TRUE(Near(shot.pixelColor(w * 3 / 4, h / 2 + h / 8), QColor(0, 0, 255), 60));
    }

    std::unique_ptr<ztx::fixtures::RtspServer> server_;
    std::unique_ptr<CMapDlg> page_;
    CIpCamera* cam_ = nullptr;
    int id_ = 0;
};

TEST_F(MapLive, ThePreviewShowsTheCameraAndLetsGoWhenClosed) {
    CCameraIconWnd* icon = PlaceIcon();
    ASSERT_NE(icon, nullptr);
    DoubleClick(icon);
    CCameraPopupDlg* popup = icon->Preview();
    ASSERT_NE(popup, nullptr);
    CVideoWnd* wnd = popup->VideoWnd();
    // More than 10 frames first, then a further 100 ms before the grab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd->FramesShown() > 10; }, kDeadlineMs));
    QTest::qWait(100);
    ExpectPattern(wnd);
    if (const char* dir = std::getenv("ZTX_SCREENSHOT_DIR")) {
        popup->grab().save(QString::fromUtf8(dir) + QStringLiteral("/map-live-preview.png"));
    }
    // While the preview is open the engine camera has a primary callback; closing it clears the
    // icon's preview and removes the callback.
    EXPECT_TRUE(live::eng::HasPrimaryCallback(cam_));
    popup->close();
    EXPECT_EQ(icon->Preview(), nullptr);
    EXPECT_FALSE(live::eng::HasPrimaryCallback(cam_));
}

TEST_F(MapLive, ACameraShownInAViewKeepsItWhileThePreviewListens) {
    // A view that shows the camera, as a live cell does.
    CVideoWnd cell;
    cell.resize(320, 180);
    cell.show();
    ASSERT_EQ(cell.StartLive("cell", cam_, false), 0);
    cell.SelectStream(0, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell.FramesShown() > 5; }, kDeadlineMs));

    CCameraIconWnd* icon = PlaceIcon();
    DoubleClick(icon);
    CCameraPopupDlg* popup = icon->Preview();
    ASSERT_NE(popup, nullptr);
    CVideoWnd* wnd = popup->VideoWnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd->FramesShown() > 10; }, kDeadlineMs));
    // The cell must gain more than 10 frames while the preview also receives them.
    const int cellFrames = cell.FramesShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell.FramesShown() > cellFrames + 10; }, kDeadlineMs));

    popup->close();
    // The view goes on showing the camera.
    const int after = cell.FramesShown();
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell.FramesShown() > after + 10; }, kDeadlineMs));
    EXPECT_TRUE(live::eng::HasPrimaryCallback(cam_));
    // Stops the cell explicitly before it is destroyed at the end of the scope.
    cell.StopLive();
}

}  // namespace
