// A recording folder on a small real disk that cannot take what the cameras record: the clean-up
// deletes only what can give recording its room back, a folder a little above the floor keeps
// every camera recording but for a moment, Local Settings warns of such a folder, and the page
// says plainly when recording stopped and when it goes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Viewcore.h"
#include "core/controls/IconButton.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/services/Globals.h"
#include "core/services/MemoryServices.h"
#include "fixtures/RtspServer.h"
#include "fixtures/SmallDisk.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/LivePageSetup.h"
#include "live/housekeeping/EngineStorageEnv.h"
#include "settings/storage/StorageSetDlg.h"
#include "shell/BrenvikView.h"
#include "shell/MainFrame.h"
#include "shell/SubToolBarDlg.h"
#include "tests/fixtures/MainWindow.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/live/housekeeping/RecordingFolder.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"
#include "users/log/LogWriter.h"
#include "users/login/LoginDlg.h"

using namespace hktest;
using ztx::fixtures::kDeadlineMs;

namespace {

std::tm Today() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

}  // namespace

// Other data fills the only recording folder, so that deleting every recording there would still
// leave it below the floor: check after check, every recording stays, and the dialog bar of the
// real main window says that recording stopped, where and why, with an event-log row. Once the
// other data goes, recording resumes, the text goes and the log says so.
TEST(FullFolder, OtherDataFillingTheFolderKeepsEveryRecordingAndThePageSaysRecordingStopped) {
    EnsureApp("live_housekeeping_page_test");
    TempProgramDir home;
    ztx::fixtures::SmallDisk disk(home.Path() + "/disk", 16);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    ztx::test::UseAdminLogin();
    SetPromptHook([](const QString&, bool) { return 1; });
    RegisterLivePage();
    CIpCameraManager::GetInstance();
    // A camera that records all day; its source is away, so it writes nothing new.
    const int id = AddRecordingCamera("rtsp://127.0.0.1:9/away", "Gate");
    // Three of today's finished recordings, an hour old, and other data that fills the disk.
    const std::tm today = Today();
    const std::string day =
        disk.Path() + "/ZTX/Gate+" + std::to_string(id) + "/OV_Record/" + DayFolderName(today);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d", &today);
    std::vector<std::string> recordings;
    for (int hour = 1; hour <= 3; ++hour) {
        recordings.push_back(day + "/Gate+" + std::to_string(id) + "_" + stamp + "-0" + std::to_string(hour) +
                             "0000_4_600.avi");
        WriteFile(recordings.back(), 1 << 20, std::time(nullptr) - 3600);
    }
    WriteFile(disk.Path() + "/other.bin", 12 << 20, std::time(nullptr));
    constexpr int kFloorMb = 8;
    ASSERT_LT(live::hk::FreeSpaceMb(disk.Path()) + 3, kFloorMb)
        << "deleting every recording must not be enough";
    ASSERT_EQ(DbSetParamString(kParamRecordDir, disk.Path().c_str()), 0);
    ASSERT_EQ(DbSetParamInt(kParamFree, kFloorMb), 0);
    live::SetRecordDrive(QString());

    auto frame = std::make_unique<CMainFrame>();
    frame->resize(1280, 800);
    frame->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return g_bLoggedIn.load() != 0; }, kDeadlineMs));
    auto* page = dynamic_cast<CLiveDlg*>(frame->GetView()->LivePage());
    ASSERT_NE(page, nullptr);
    int checks = 0;
    QObject::connect(page, &CLiveDlg::SpaceWarning, [&](const QString&, bool) { ++checks; });
    CSubToolBarDlg* bar = frame->GetDialogBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->Warning()->isVisible(); }, 60000));
    // Several checks later nothing has been deleted, and the bar still says it.
    const int seen = checks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks >= seen + 4; }, 60000));
    for (const std::string& r : recordings) {
        EXPECT_TRUE(fs::exists(r)) << r;
    }
    EXPECT_TRUE(bar->Warning()->isVisible());
    EXPECT_TRUE(bar->Warning()->GetText().startsWith("Recording stopped"))
        << bar->Warning()->GetText().toStdString();
    EXPECT_EQ(bar->WarningText().toStdString(), "Recording stopped: " + disk.Path() +
                                                    " has less than 8 MB free, and deleting old recordings "
                                                    "cannot make room there.");
    EXPECT_EQ(bar->Warning()->toolTip().toStdString(), bar->WarningText().toStdString());
    EXPECT_EQ(RecordingRows(),
              (std::vector<std::pair<int, std::string>>{{kLogEventRecordingStopped, disk.Path()}}));

    // Room again: recording resumes, the text goes, and the log says so.
    fs::remove(disk.Path() + "/other.bin");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->Warning()->isVisible(); }, 60000));
    EXPECT_EQ(bar->WarningText().toStdString(), "");
    EXPECT_EQ(RecordingRows(),
              (std::vector<std::pair<int, std::string>>{{kLogEventRecordingStopped, disk.Path()},
                                                        {kLogEventRecordingResumed, disk.Path()}}));
    for (const std::string& r : recordings) {
        EXPECT_TRUE(fs::exists(r)) << r;
    }

    frame.reset();
    CIpCameraManager::DeleteInstance();
    CBrenvikView::SetLoginRunner({});
    SetPromptHook({});
    g_bLoggedIn = 0;
}

// Four cameras record into a small real disk whose room above the floor holds some seconds of
// their recording, far less than one file length: the disk fills again and again. A camera may
// lose its file for one check (every file was still open when the disk filled, so recording had
// to stop), but at the next check the oldest finished recordings, however recent, make room and
// recording goes on.
TEST(FullFolder, AFolderALittleAboveTheFloorLeavesNoCameraLongerThanOneCheckWithoutAFile) {
    EnsureApp("live_housekeeping_page_test");
    TempProgramDir home;
    ztx::fixtures::SmallDisk disk(home.Path() + "/disk", 36);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    g_bLoggedIn = 1;
    RegisterLivePage();  // the program's schedule push
    CIpCameraManager::GetInstance();
    ztx::fixtures::RtspServer::Options options;
    options.busy = true;  // noise at 4 Mbit/s: the room fills in seconds
    options.width = 320;
    options.height = 240;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    std::vector<int> ids;
    for (const char* name : {"Gate", "Yard", "Dock", "Hall"}) {
        ids.push_back(AddRecordingCamera(server.Url("/busy"), name, static_cast<int>(ids.size()) + 1));
    }
    ASSERT_EQ(DbSetParamString(kParamRecordDir, disk.Path().c_str()), 0);
    // About 20 MB of room, 10 s of recording; the floor takes several checks of it, so the disk
    // is never filled to the last byte between two checks.
    ASSERT_EQ(DbSetParamInt(kParamFree, 16), 0);
    live::SetRecordDrive(QString());
    // Files of the default length (30 minutes) and the default protection of recent files.

    int worstRun = 0, stops = 0, resumes = 0;
    bool filled = false, held = false;
    std::map<int, int> run;  // checks in a row at whose end a streaming camera had no open file
    {
        CLiveDlg page;
        QObject::connect(&page, &CLiveDlg::SpaceWarning, [&](const QString& text, bool low) {
            filled = filled || low;
            const bool nowHeld = text.startsWith("Recording stopped");
            stops += nowHeld && !held ? 1 : 0;
            resumes += held && !nowHeld ? 1 : 0;
            held = nowHeld;
            hktest::CountChecksWithoutAFile(ids, filled, run, worstRun);
        });
        page.SetTurnMs(20);  // a storage check about every 2 s
        page.InitPage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return hktest::AllWriting(ids); }, 90000));
        // Until recording stopped and went on again three times, or a camera stayed without a
        // file for longer than one check. The check that stops recording and the one after it
        // end without a file (the engine opens the next one just after the resume): three checks
        // in a row mean a whole check began and ended after another one with no file.
        EXPECT_TRUE(QTest::qWaitFor([&] { return resumes >= 3 || worstRun > 2; }, 240000))
            << stops << " stops, " << resumes << " resumes";
        page.ShutdownPage();
    }
    CIpCameraManager::DeleteInstance();
    g_bLoggedIn = 0;

    EXPECT_LE(worstRun, 2) << "a camera had no open file for more than one storage check";
    EXPECT_GE(resumes, 3);
}

// The folder of the first report: 520 MB with the 500 MB floor, which Local Settings accepts.
// When what the cameras record in one file length does not fit in the 20 MB above the floor,
// OK asks before it stores; No stores nothing, Yes stores. A roomy folder is not named.
TEST(FullFolder, LocalSettingsWarnsWhenTheRoomAboveTheFloorCannotHoldOneFileLength) {
    EnsureApp("live_housekeeping_page_test");
    TempProgramDir home;
    ztx::fixtures::SmallDisk disk(home.Path() + "/disk", 520);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    g_bAdministrator = 1;
    g_bLoggedIn = 1;
    const std::string roomy = home.Path() + "/roomy";
    fs::create_directories(roomy);
    ASSERT_EQ(DbSetParamString(kParamRecordDir, roomy.c_str()), 0);
    ASSERT_EQ(DbSetParamInt(kParamFree, 500), 0);
    ASSERT_EQ(DbSetParamInt(kParamRecordLengthIndex, 0), 0);  // 5-minute files
    ztx::fixtures::RtspServer::Options options;
    options.busy = true;  // 4 Mbit/s: 150 MB in five minutes
    options.width = 320;
    options.height = 240;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    const int id = ztx::test::AddTestCamera({.name = "Gate"});
    CIpCamera* cam = CIpCameraManager::GetInstance()->AddIpCamera(id, "Gate", "127.0.0.1", false);
    ASSERT_NE(cam, nullptr);
    cam->SetSaveDir(disk.Path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cam->OpenMainStreamVideo(server.Url("/busy"), true) == 0; },
                                kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cam->StartSaveAvi(kRecordManual) == 0; }, kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([] { return live::hk::RecordingBytesPerSecond() > 0; }, kDeadlineMs));

    std::vector<std::pair<std::string, bool>> prompts;
    int answer = 0;
    SetPromptHook([&](const QString& text, bool yesNo) {
        prompts.emplace_back(text.toStdString(), yesNo);
        return answer;
    });
    {
        CStorageSetDlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.FolderEdit()->setFocus();
        QTest::keyClicks(dlg.FolderEdit(), QString::fromStdString(disk.Path()));
        QTest::mouseClick(dlg.AddFolderButton(), Qt::LeftButton);
        ASSERT_GE(dlg.RowOf(disk.Path()), 0);
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_TRUE(prompts[0].second) << "a question";
        EXPECT_NE(prompts[0].first.find(disk.Path() + " ("), std::string::npos) << prompts[0].first;
        EXPECT_NE(prompts[0].first.find("cannot hold the recordings of one file length"), std::string::npos);
        EXPECT_EQ(prompts[0].first.find(roomy), std::string::npos) << prompts[0].first;
        EXPECT_TRUE(dlg.isVisible());
        char dirs[1024] = {};
        DbGetParamString(dirs, sizeof(dirs), kParamRecordDir, "");
        EXPECT_EQ(std::string(dirs), roomy) << "No stores nothing";

        answer = 1;
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
        DbGetParamString(dirs, sizeof(dirs), kParamRecordDir, "");
        EXPECT_EQ(std::string(dirs), roomy + ";" + disk.Path());
    }
    SetPromptHook({});
    CIpCameraManager::DeleteInstance();
    live::SetRecordDrive(QString());
    g_bLoggedIn = 0;
    g_bAdministrator = 0;
}
