// The Live page's UI poll worker: a camera decoded without a view raises an alarm popup on
// motion, popups cascade, wait out a modal dialog and stop their streams on close; cameras a cell
// shows or that are not force-decoded raise none, and a cell keeps its camera when that camera's
// popup closes; alarm sounds play one at a time; a queued folder reaches the desktop from the
// running page, also only after full screen ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

#include "PrivatePulse.h"
#include "Viewcore.h"
#include "core/controls/DragTreeCtrl.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/messages/Messages.h"
#include "core/schedule/ScheduleModel.h"
#include "core/services/ShellOpen.h"
#include "emap/CameraPopupDlg.h"
#include "emap/MapDlg.h"
#include "emap/MapPageSetup.h"
#include "fixtures/Process.h"
#include "fixtures/RtspServer.h"
#include "live/EngineLink.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/LivePageSetup.h"
#include "live/SchedulePushInUse.h"
#include "live/VideoWnd.h"
#include "settings/schedule/ScheduleRules.h"
#include "settings/storage/StorageSetDlg.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/fixtures/WindowInput.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"
#include "users/log/LogWriter.h"

using ztx::fixtures::kDeadlineMs;

namespace {

int AddCamera(const std::string& url, const char* name, int forceDecode, const char* ip = "127.0.0.1",
              const char* type = "1") {
    const int id =
        ztx::test::AddTestCamera({.name = name, .type = type, .ip = ip, .url = url, .webPorts = true});
    EXPECT_EQ(DbSetCameraForceDecode(id, forceDecode), 0);
    return id;
}

// A right click on a tree item through the window system; the entry with cmdId is then chosen
// in the menu with the keyboard. False when no menu came up or the entry was not there.
bool ChooseFromTreeMenu(QTreeWidget* tree, QTreeWidgetItem* item, unsigned cmdId) {
    bool chosen = false, seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (m == nullptr || !m->isVisible() || seen) {
            return;
        }
        seen = true;
        poll.stop();
        for (QAction* a : m->actions()) {
            if (a->property("cmdId").toUInt() == cmdId && a->isEnabled()) {
                m->setActiveAction(a);
                QTest::keyClick(m, Qt::Key_Return);
                chosen = true;
                return;
            }
        }
        QTest::keyClick(m, Qt::Key_Escape);
    });
    poll.start(5);
    QWidget* vp = tree->viewport();
    const QPoint pos = tree->visualItemRect(item).center();
    QWindow* window = vp->window()->windowHandle();
    const QPoint at = window->mapFromGlobal(vp->mapToGlobal(pos));
    QTest::mousePress(window, Qt::RightButton, {}, at);
    QTest::mouseRelease(window, Qt::RightButton, {}, at);
    (void)QTest::qWaitFor([&] { return seen; }, kDeadlineMs);
    return chosen;
}

// Motion detection on all day over the whole picture at the most sensitive level, as the alarm
// and motion settings dialogs store it.
void WatchForMotion(int cameraId) {
    const int fullDay[7] = {1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(SaveWeekSchedule(cameraId, kTemplateAlarm, fullDay), 0);
    AlarmRecord alarm{};
    alarm.cameraid = cameraId;
    std::memset(alarm.block, '1', kMotionCells);
    alarm.level = 10;
    alarm.motiongap = 1;
    ASSERT_EQ(SaveAlarmMotion(&alarm), 0);
    ASSERT_EQ(DbSetCameraAlarmEnable(cameraId, 1), 0);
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
        ztx::test::ShowLivePage(page_, 5);
        if (withCameras && !HasFatalFailure()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return page_->PassCount() >= 1; }, kDeadlineMs));
        }
    }
    CIpCamera* Engine(int id) {
        CIpCamera* cam = nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return (cam = live::eng::GetIpCamera(id)) != nullptr; }, kDeadlineMs));
        return cam;
    }

    TempProgramDir home_;
    std::unique_ptr<CLiveDlg> page_;
};

}  // namespace

TEST_F(UiPoll, HiddenDecodedCamerasRaiseCascadingPopupsThatStopTheirStreamsOnClose) {
    RegisterLivePage();  // the program's schedule push
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    // Every camera sees the same moving noise and watches for motion all day.
    const int a = AddCamera(server.Url("/motion"), "A", 1);
    const int b = AddCamera(server.Url("/motion"), "B", 1);
    const int c = AddCamera(server.Url("/motion"), "C", 1);
    const int shown = AddCamera(server.Url("/motion"), "Shown", 1);
    const int plain = AddCamera(server.Url("/motion"), "Plain", 0);
    for (int id : {a, b, c, shown, plain}) {
        WatchForMotion(id);
    }
    StartPage();

    // One camera goes to a cell; its motion is the cell's.
    QTreeWidgetItem* item = page_->FindCameraItem(shown);
    ASSERT_NE(item, nullptr);
    page_->PlayCamera(shown);
    ASSERT_TRUE(page_->IsCameraInGrid(shown));
    CIpCamera* camShown = Engine(shown);
    ASSERT_NE(Engine(plain), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live::eng::HasPrimaryCallback(camShown); }, kDeadlineMs));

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
    // Each is decoded although no cell shows it; the motion its detector finds opens its popup.
    for (CIpCamera* cam : cams) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return popupOf(live::eng::CameraId(cam)) != nullptr; }, kDeadlineMs))
            << live::eng::CameraId(cam);
    }
    // The shown camera sees the same motion; its cell raises the alarm.
    CLiveCellDlg* shownCell = page_->FindCameraCell(shown);
    ASSERT_NE(shownCell, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownCell->IsAlarmFrame(); }, kDeadlineMs));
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return p->VideoWnd()->FramesShown() > 0; }, kDeadlineMs))
            << p->CameraId();
    }
    // The user switches these alarms off; what was already detected goes to the open popups.
    for (int id : {a, b, c}) {
        ASSERT_EQ(DbSetCameraAlarmEnable(id, 0), 0);
        ASSERT_EQ(live::PushAlarmSchedule(id, 0), 1);
    }
    for (CIpCamera* cam : cams) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !cam->IsMotionDetectEnable() && cam->m_nMotionCount == 0; },
                                    kDeadlineMs));
    }
    QPointer<CCameraPopupDlg> first = popups[0];
    CIpCamera* firstCam = first->Camera();
    first->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, kDeadlineMs));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_->isMinimized(); }, kDeadlineMs));
    cam->m_nMotionCount = 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return CCameraPopupDlg::AlarmPopups().size() == 1; }, kDeadlineMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page_->isMaximized() && !page_->isMinimized(); }, kDeadlineMs));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.urls.size() == 1; }, kDeadlineMs));
    EXPECT_TRUE(sink.urls[0].isLocalFile());
    EXPECT_EQ(sink.urls[0].toLocalFile(), QDir(dir.path()).canonicalPath());
    // A folder that is not there is refused and not retried.
    live::SetOpenFolder(QString::fromStdString(home_.Path()) + "/no/such/folder");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live::HasPendingShellOpen(); }, kDeadlineMs));
    QTest::qWait(100);
    EXPECT_EQ(sink.urls.size(), 1u);
    QDesktopServices::unsetUrlHandler("file");
}

// "Browsing Web" of the Live and the Map tree only queues the page: the running Live page's poll
// hands it to the desktop, and not while the page fills the screen.
TEST_F(UiPoll, BrowsingWebFromTheTreeMenusOpensThroughThePoll) {
    FolderSink sink;
    QDesktopServices::setUrlHandler("http", &sink, "Open");
    const int onvif = AddCamera("rtsp://127.0.0.1:1/none", "Door", 0, "10.0.0.7", "0");
    const int other = AddCamera("rtsp://127.0.0.1:1/none", "Yard", 0, "10.0.0.8", "2");
    StartPage(false);

    g_bFullScreen = 1;
    ASSERT_TRUE(ChooseFromTreeMenu(page_->DeviceTree(), page_->FindCameraItem(onvif), 32841));
    EXPECT_TRUE(live::HasPendingShellOpen());
    QTest::qWait(200);  // many looks of the worker
    EXPECT_TRUE(sink.urls.empty());
    g_bFullScreen = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.urls.size() == 1; }, kDeadlineMs));
    EXPECT_EQ(sink.urls[0], QUrl("http://10.0.0.7"));

    auto map = std::make_unique<CMapDlg>();
    map->resize(CMapDlg::kTreeWidth + 400, 400);
    map->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(map.get()));
    ASSERT_TRUE(ChooseFromTreeMenu(map->Tree(), map->FindCameraItem(other), 32841));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.urls.size() == 2; }, kDeadlineMs));
    EXPECT_EQ(sink.urls[1], QUrl("http://10.0.0.8"));
    EXPECT_FALSE(live::HasPendingShellOpen());
    map.reset();
    QDesktopServices::unsetUrlHandler("http");
}

// While a modal dialog is open (Settings > Local Settings), no alarm popup stands over it: one
// already open steps aside and one that arrives meanwhile waits, both with their countdown
// paused; the dialog takes real clicks; when it closes they come back, each titled with its
// camera, and take clicks themselves.
TEST_F(UiPoll, AlarmPopupsWaitWhileAModalDialogIsOpenAndNameTheirCamera) {
    const int yard = AddCamera("rtsp://127.0.0.1:1/none", "Yard", 1);
    const int gate = AddCamera("rtsp://127.0.0.1:1/none", "Gate", 1);
    StartPage();
    CIpCamera* yardCam = Engine(yard);
    CIpCamera* gateCam = Engine(gate);
    ASSERT_NE(yardCam, nullptr);
    ASSERT_NE(gateCam, nullptr);
    auto popupOf = [](int id) -> CCameraPopupDlg* {
        for (CCameraPopupDlg* p : CCameraPopupDlg::AlarmPopups()) {
            if (p->CameraId() == id) {
                return p;
            }
        }
        return nullptr;
    };
    yardCam->m_nMotionCount = 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return popupOf(yard) != nullptr; }, kDeadlineMs));
    QPointer<CCameraPopupDlg> yardPopup = popupOf(yard);
    EXPECT_TRUE(yardPopup->isVisible());
    EXPECT_EQ(yardPopup->windowTitle(), QStringLiteral("Yard (%1)").arg(yardPopup->Countdown()));

    CStorageSetDlg dialog;
    bool onTopBefore = false;
    bool checked = false;
    int yardLeft = 0;
    QPointer<CCameraPopupDlg> gatePopup;
    QTimer::singleShot(0, [&] {
        [&] {
            ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !yardPopup->isVisible(); }, kDeadlineMs));
            EXPECT_TRUE(yardPopup->IsHeld());
            yardLeft = yardPopup->Countdown();
            // An alarm arrives while the user works in the dialog.
            gateCam->m_nMotionCount = 1;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (gatePopup = popupOf(gate)) != nullptr; }, kDeadlineMs));
            QTest::qWait(1500);  // a popup shown now would be seen, and the counts would move
            EXPECT_FALSE(gatePopup->isVisible());
            EXPECT_FALSE(yardPopup->isVisible());
            EXPECT_EQ(yardPopup->Countdown(), yardLeft);
            EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
            // The dialog's fields are the user's.
            onTopBefore = dialog.OnTopCheck()->isChecked();
            QTest::mouseClick(dialog.OnTopCheck(), Qt::LeftButton, {},
                              QPoint(8, dialog.OnTopCheck()->height() / 2));
            checked = dialog.OnTopCheck()->isChecked() != onTopBefore;
        }();
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    });
    dialog.exec();
    EXPECT_TRUE(checked);
    ASSERT_FALSE(gatePopup.isNull());
    ASSERT_FALSE(yardPopup.isNull());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return gatePopup->isVisible() && yardPopup->isVisible(); }, kDeadlineMs));
    EXPECT_FALSE(gatePopup->IsHeld());
    EXPECT_TRUE(gatePopup->windowTitle().startsWith(QStringLiteral("Gate (")));
    // The countdown goes on from where it stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return yardPopup->Countdown() < yardLeft; }, kDeadlineMs));
    EXPECT_EQ(yardPopup->windowTitle(), QStringLiteral("Yard (%1)").arg(yardPopup->Countdown()));
    // And they take clicks: the pin keeps one open.
    QTest::mouseClick(gatePopup->PinButton(), Qt::LeftButton);
    EXPECT_TRUE(gatePopup->IsPinned());
}

// A camera with an alarm popup is dragged into a cell. When the popup closes it lets go of the
// camera; the cell goes on showing it, and its motion alarms go on writing alarm-log rows.
TEST_F(UiPoll, ACellKeepsItsPicturesAndAlarmRowsWhenThePopupOfItsCameraCloses) {
    RegisterLivePage();
    CCameraPopupDlg::SetTimings(300, 100);  // the popup's 30 seconds last 3
    CLiveCellDlg::SetAlarmFrameMs(300);
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    const int id = AddCamera(server.Url("/motion"), "Porch", 1);
    WatchForMotion(id);
    StartPage();
    auto alarmRows = [] {
        int n = 0;
        DbCountLogs(kLogTypeAlarm, "0000", "9999", &n);
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !CCameraPopupDlg::AlarmPopups().empty(); }, kDeadlineMs));
    QPointer<CCameraPopupDlg> popup = CCameraPopupDlg::AlarmPopups().front();
    ASSERT_EQ(popup->CameraId(), id);
    popup->SetPinned(true);  // it stays until the camera is in its cell

    // The user drags the camera from the tree into the first cell.
    CLiveCellDlg* cell = page_->CellFromIndex(0);
    CDragTreeCtrl* tree = page_->DeviceTree();
    QTreeWidgetItem* item = page_->FindCameraItem(id);
    ASSERT_NE(item, nullptr);
    const QPoint start = tree->visualItemRect(item).center();
    const QPoint drop = cell->rect().center();
    ztx::test::WindowMouse(QTest::MousePress, tree->viewport(), start);
    ztx::test::WindowMouse(QTest::MouseMove, tree->viewport(), start + QPoint(10, 0), 100);
    ztx::test::WindowMouse(QTest::MouseMove, cell, drop + QPoint(3, 3), 30);
    ztx::test::WindowMouse(QTest::MouseMove, cell, drop, 30);
    ztx::test::WindowMouse(QTest::MouseRelease, cell, drop, 30);
    ASSERT_EQ(page_->FindCameraCell(id), cell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->VideoWnd()->FramesShown() > 10; }, kDeadlineMs));

    popup->SetPinned(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, kDeadlineMs));
    const int frames = cell->VideoWnd()->FramesShown();
    const int rows = alarmRows();
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell->VideoWnd()->FramesShown() > frames + 25; }, kDeadlineMs))
        << cell->VideoWnd()->FramesShown() - frames;
    EXPECT_TRUE(QTest::qWaitFor([&] { return alarmRows() > rows; }, kDeadlineMs));
    CLiveCellDlg::SetAlarmFrameMs(5000);
}

// The build's program folder holds both alarm sounds; ffprobe reads them as PCM, ffmpeg decodes
// them whole, and the sound system loads them.
TEST_F(UiPoll, TheProgramFolderHoldsBothAlarmSoundsAndTheyDecode) {
    PrivatePulse pulse;
    ASSERT_TRUE(pulse.Started()) << pulse.Log();
    const std::string log = home_.Path() + "/probe.txt";
    auto readLog = [&] {
        QFile f(QString::fromStdString(log));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    };
    for (const char* name : {"AlarmAudio1.wav", "AlarmAudio2.wav"}) {
        const std::string path = std::string(ZTX_PROGRAM_DIR) + "/" + name;
        ASSERT_EQ(ztx::fixtures::RunProgram({"ffprobe", "-v", "error", "-show_entries",
                                             "stream=codec_name,channels,duration", "-of", "csv=p=0", path},
                                            log),
                  0)
            << name;
        const QStringList probe = readLog().split(',');
        ASSERT_EQ(probe.size(), 3) << name;
        EXPECT_EQ(probe[0], "pcm_s16le") << name;
        EXPECT_GE(probe[2].toDouble(), 0.5) << name;
        EXPECT_EQ(ztx::fixtures::RunProgram(
                      {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, log),
                  0);
        EXPECT_EQ(readLog(), "") << name;
        QSoundEffect effect;
        effect.setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return effect.status() == QSoundEffect::Ready; }, kDeadlineMs))
            << name << " " << effect.status();
    }
}

// During motion two cells raise alarms with different sounds over and over: one alarm sound
// plays at a time, a new sound taking the place of the one playing, and both are heard.
TEST_F(UiPoll, AlarmSoundsDuringMotionPlayOneAtATime) {
    PrivatePulse pulse;
    ASSERT_TRUE(pulse.Started()) << pulse.Log();
    // The program folder holds the sounds the build made.
    for (const char* name : {"AlarmAudio1.wav", "AlarmAudio2.wav"}) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZTX_PROGRAM_DIR "/") + name,
                                QString::fromStdString(home_.Path()) + "/" + name))
            << name;
    }
    RegisterLivePage();
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    const int porch = AddCamera(server.Url("/motion"), "Porch", 0);
    const int yard = AddCamera(server.Url("/motion"), "Yard", 0);
    for (int id : {porch, yard}) {
        WatchForMotion(id);
        AlarmRecord actions{};
        actions.cameraid = id;
        actions.enableaudio = 1;
        actions.soundtype = id == yard ? 1 : 0;
        ASSERT_EQ(SaveAlarmActions(&actions), 0);
    }
    StartPage();
    page_->PlayCamera(porch);
    page_->PlayCamera(yard);
    CLiveCellDlg* porchCell = page_->FindCameraCell(porch);
    CLiveCellDlg* yardCell = page_->FindCameraCell(yard);
    ASSERT_NE(porchCell, nullptr);
    ASSERT_NE(yardCell, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return porchCell->IsAlarmFrame() && yardCell->IsAlarmFrame(); }, kDeadlineMs));

    // Every sound object of the program, wherever it hangs.
    auto playing = [] {
        std::set<QSoundEffect*> effects;
        for (QSoundEffect* e : qApp->findChildren<QSoundEffect*>()) {
            effects.insert(e);
        }
        for (QWidget* w : QApplication::allWidgets()) {
            for (QSoundEffect* e : w->findChildren<QSoundEffect*>(QString(), Qt::FindDirectChildrenOnly)) {
                effects.insert(e);
            }
        }
        std::vector<QSoundEffect*> out;
        std::copy_if(effects.begin(), effects.end(), std::back_inserter(out),
                     [](QSoundEffect* e) { return e->isPlaying(); });
        return out;
    };
    size_t most = 0;
    std::set<QString> heard;
    QElapsedTimer clock;
    clock.start();
    // Watched until both sounds were heard, and for a few seconds at least so that a second sound
    // playing beside the first has its chance to show; how soon both come is the machine's affair.
    while (clock.elapsed() < kDeadlineMs && !(heard.size() == 2 && clock.elapsed() > 4000)) {
        const std::vector<QSoundEffect*> now = playing();
        most = std::max(most, now.size());
        for (QSoundEffect* e : now) {
            heard.insert(QFileInfo(e->source().toLocalFile()).fileName());
        }
        QTest::qWait(5);
    }
    EXPECT_LE(most, 1u);
    EXPECT_EQ(heard, (std::set<QString>{"AlarmAudio1.wav", "AlarmAudio2.wav"}));
}

#include "UiPollTest.moc"
