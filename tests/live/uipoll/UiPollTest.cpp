// The Live page's UI poll worker: a camera decoded without a view raises an alarm popup on
// motion, popups cascade and closing them stops their streams; cameras a cell shows or that are
// not force-decoded raise none; a queued folder reaches the desktop from the running page, also
// only after full screen ends.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>
#include <cstring>
#include <set>

#include "Viewcore.h"
#include "app/db/Db.h"
#include "app/db/ParamKeys.h"
#include "app/messages/Messages.h"
#include "emap/CameraPopupDlg.h"
#include "emap/MapPageSetup.h"
#include "fixtures/RtspServer.h"
#include "live/EngineLink.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "live/uipoll/ShellOpen.h"
#include "tests/app/support/TempProgramDir.h"
#include "tests/app/support/TestApp.h"

namespace {

int AddCamera(const std::string& url, const char* name, int forceDecode) {
    CameraRecord cam{};
    std::strcpy(cam.ip, "127.0.0.1");
    std::strcpy(cam.onvifport, "80");
    std::strcpy(cam.webport, "80");
    std::strcpy(cam.status, "1");
    std::strcpy(cam.type, "1");
    std::strcpy(cam.streammode, "0");
    DeviceRecord device{};
    std::strcpy(device.name, name);
    ProfileRecord profile{};
    std::strcpy(profile.protocol, "1");
    std::snprintf(profile.rtspurl, sizeof profile.rtspurl, "%s", url.c_str());
    EXPECT_EQ(DbAddCamera(&cam, &device, &profile, &profile, 1), 0);
    EXPECT_EQ(DbSetCameraForceDecode(cam.id, forceDecode), 0);
    return cam.id;
}

class FolderSink : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

class UiPoll : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApp("live_uipoll_test"); }
    void SetUp() override {
        g_bLoggedIn = 1;
        g_bD3DOutput = 0;
        g_bFullScreen = 0;
        CCameraPopupDlg::SetTimings(300, 1000);
        RegisterAlarmPopups();
        CIpCameraManager::GetInstance();
    }
    void TearDown() override {
        page_.reset();
        CIpCameraManager::DeleteInstance();
        g_bLoggedIn = 0;
        g_bFullScreen = 0;
    }
    void StartPage(bool withCameras = true) {
        page_ = std::make_unique<CLiveDlg>();
        page_->resize(240 + 800, 600);
        page_->show();
        page_->SetTurnMs(5);
        page_->InitPage();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
        if (withCameras) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return page_->PassCount() >= 1; }, 10000));
        }
    }
    CIpCamera* Engine(int id) {
        CIpCamera* cam = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (cam = live::eng::GetIpCamera(id)) != nullptr; }, 10000));
        return cam;
    }

    TempProgramDir home_;
    std::unique_ptr<CLiveDlg> page_;
};

}  // namespace

TEST_F(UiPoll, HiddenDecodedCamerasRaiseCascadingPopupsThatStopTheirStreamsOnClose) {
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    const int a = AddCamera(server.Url("/motion"), "A", 1);
    const int b = AddCamera(server.Url("/h264"), "B", 1);
    const int c = AddCamera(server.Url("/h264"), "C", 1);
    const int shown = AddCamera(server.Url("/h264"), "Shown", 1);
    const int plain = AddCamera(server.Url("/h264"), "Plain", 0);
    StartPage();

    // One camera goes to a cell by a double-click in the tree.
    QTreeWidgetItem* item = page_->FindCameraItem(shown);
    ASSERT_NE(item, nullptr);
    page_->PlayCamera(shown);
    ASSERT_TRUE(page_->IsCameraInGrid(shown));
    CIpCamera* camShown = Engine(shown);
    CIpCamera* camPlain = Engine(plain);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live::eng::HasPrimaryCallback(camShown); }, 20000));

    // Motion on the shown and the plain camera raises no popup.
    camShown->m_nMotionCount = 1;
    camPlain->m_nMotionCount = 1;
    std::vector<CIpCamera*> cams;
    for (int id : {a, b, c}) {
        cams.push_back(Engine(id));
        ASSERT_NE(cams.back(), nullptr);
    }
    auto popupOf = [](int id) -> CCameraPopupDlg* {
        for (CCameraPopupDlg* p : CCameraPopupDlg::AlarmPopups()) {
            if (p->CameraId() == id) {
                return p;
            }
        }
        return nullptr;
    };
    // Each is decoded although no cell shows it; a motion count as the engine raises it opens its
    // popup, which takes one motion event.
    for (CIpCamera* cam : cams) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return live::eng::IsMainVideoOpenSuc(cam) && cam->GetForceDecode() > 0; }, 20000));
        if (popupOf(live::eng::CameraId(cam)) == nullptr) {
            cam->m_nMotionCount = 1;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return popupOf(live::eng::CameraId(cam)) != nullptr; }, 10000))
            << live::eng::CameraId(cam);
    }
    QTest::qWait(200);  // time for any wrong popup of the shown or plain camera to come
    const std::vector<CCameraPopupDlg*> popups = CCameraPopupDlg::AlarmPopups();
    std::set<int> ids;
    for (CCameraPopupDlg* p : popups) {
        ids.insert(p->CameraId());
    }
    EXPECT_EQ(ids, (std::set<int>{a, b, c}));
    ASSERT_EQ(popups.size(), 3u);  // one popup per camera while it shows
    EXPECT_EQ(popups[1]->pos() - popups[0]->pos(), QPoint(10, 20));
    EXPECT_EQ(popups[2]->pos() - popups[1]->pos(), QPoint(10, 20));

    // The popups show pictures; closing one ends its viewer and the cascade moves up.
    for (CCameraPopupDlg* p : popups) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return p->VideoWnd()->FramesShown() > 0; }, 20000))
            << p->CameraId();
    }
    QPointer<CCameraPopupDlg> first = popups[0];
    CIpCamera* firstCam = first->Camera();
    first->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    EXPECT_FALSE(live::eng::HasPrimaryCallback(firstCam));
    EXPECT_FALSE(live::eng::IsExistCallback(firstCam));
    EXPECT_EQ(CCameraPopupDlg::AlarmPopups(), (std::vector<CCameraPopupDlg*>{popups[1], popups[2]}));

    // Shutting the page down closes the rest and stops their streams.
    page_->ShutdownPage();
    EXPECT_TRUE(CCameraPopupDlg::AlarmPopups().empty());
    for (CIpCamera* cam : cams) {
        EXPECT_FALSE(live::eng::HasPrimaryCallback(cam));
    }
}

TEST_F(UiPoll, AlarmWithOnTopBringsTheMinimisedWindowBackMaximised) {
    const int id = AddCamera("rtsp://127.0.0.1:1/none", "Gate", 1);
    ASSERT_EQ(DbSetParamInt(kParamOnTop, 1), 0);
    StartPage();
    CIpCamera* cam = Engine(id);
    ASSERT_NE(cam, nullptr);
    page_->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_->isMinimized(); }));
    cam->m_nMotionCount = 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return CCameraPopupDlg::AlarmPopups().size() == 1; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page_->isMaximized() && !page_->isMinimized(); }));
    EXPECT_EQ(cam->m_nMotionCount, 0);
}

TEST_F(UiPoll, QueuedFolderOpensAsAFileUrlAfterFullScreenEnds) {
    FolderSink sink;
    QDesktopServices::setUrlHandler("file", &sink, "Open");
    QTemporaryDir dir;
    StartPage(false);
    g_bFullScreen = 1;
    live::SetOpenFolder(dir.path());
    // Many looks of the worker (one every ten 5 ms turns): it stays pending.
    QTest::qWait(300);
    EXPECT_TRUE(sink.urls.empty());
    EXPECT_TRUE(live::HasPendingShellOpen());
    g_bFullScreen = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.urls.size() == 1; }, 5000));
    EXPECT_TRUE(sink.urls[0].isLocalFile());
    EXPECT_EQ(sink.urls[0].toLocalFile(), QDir(dir.path()).canonicalPath());
    // A folder that is not there is refused and not retried.
    live::SetOpenFolder(QString::fromStdString(home_.Path()) + "/no/such/folder");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live::HasPendingShellOpen(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(sink.urls.size(), 1u);
    QDesktopServices::unsetUrlHandler("file");
}

#include "UiPollTest.moc"
