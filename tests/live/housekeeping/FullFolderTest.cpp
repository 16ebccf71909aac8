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
#include "live/housekeeping/StorageCheck.h"
#include "settings/storage/StorageSetDlg.h"
#include "shell/BrenvikView.h"
#include "shell/MainFrame.h"
#include "shell/SubToolBarDlg.h"
#include "tests/fixtures/MainWindow.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/live/housekeeping/MainWindowSession.h"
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

// Writes other data on the disk of folder until it has about freeMb free.
void FillTo(const std::string& folder, double freeMb) {
    const double extra = live::hk::FreeSpaceMb(folder) - freeMb;
    ASSERT_GT(extra, 0) << folder;
    WriteFile(folder + "/other.bin", static_cast<std::size_t>(extra * 1048576), std::time(nullptr));
}

// A finished recording's path below root: "<camera>+<id>_<yyyymmdd>-<hhmmss>_4_60.avi" in the
// folder of its day.
std::string RecordingPath(const std::string& root, const std::string& camera, int id, const std::tm& day,
                          int hour, int minute, int second) {
    char stamp[40];
    std::snprintf(stamp, sizeof(stamp), "%04d%02d%02d-%02d%02d%02d", day.tm_year + 1900, day.tm_mon + 1,
                  day.tm_mday, hour, minute, second);
    const std::string cam = camera + "+" + std::to_string(id);
    return root + "/ZTX/" + cam + "/OV_Record/" + DayFolderName(day) + "/" + cam + "_" + stamp + "_4_60.avi";
}

std::tm DaysBefore(int days) {
    const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

// A camera "Gate" that records all day; its source is away, so it writes nothing new. Returns its
// id.
int AddAwayRecordingCamera() {
    return AddRecordingCamera("rtsp://127.0.0.1:9/away", "Gate");
}

struct HousekeepingApp {
    HousekeepingApp() { EnsureApp("live_housekeeping_page_test"); }
};

// The held-recording tests' program on a 16 MB disk (none where it cannot be mounted): the real
// main window's session and the away camera.
struct AwayCameraOnSmallDisk : HousekeepingApp {
    TempProgramDir home;
    ztx::fixtures::SmallDisk disk{home.Path() + "/disk", 16};
    MainWindowSession session;
    int id = AddAwayRecordingCamera();
};

}  // namespace

// Other data fills the only recording folder, so that deleting every recording there would still
// leave it below the floor: check after check, every recording stays, and the dialog bar of the
// real main window says that recording stopped, where and why, with an event-log row. Once the
// other data goes, recording resumes, the text goes and the log says so.
TEST(FullFolder, OtherDataFillingTheFolderKeepsEveryRecordingAndThePageSaysRecordingStopped) {
    AwayCameraOnSmallDisk program;
    auto& [home, disk, session, id] = program;
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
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

    ASSERT_NO_FATAL_FAILURE(session.ShowMainWindow());
    CLiveDlg* page = session.LivePage();
    ASSERT_NE(page, nullptr);
    int checks = 0;
    QObject::connect(page, &CLiveDlg::SpaceWarning, [&](const QString&, bool) { ++checks; });
    CSubToolBarDlg* bar = session.DialogBar();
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
    session.CloseMainWindow();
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

namespace {

// The program's storage check on a real disk: free space from statvfs, one camera recording.
class DiskEnv final : public live::hk::StorageEnv {
public:
    double FreeMb(const std::string& root) override { return live::hk::FreeSpaceMb(root); }
    std::time_t Now() override { return std::time(nullptr); }
    std::vector<int> RecordingCameras() override { return {1}; }
    void SuspendRecording(int) override {}
    void ResumeRecording(int) override {}
    void SetSaveDir(int, const std::string&) override {}
    std::vector<std::string> OpenFiles() override { return {}; }
    void Trace(const std::string&) override {}
};

}  // namespace

// On a real small disk: a recording with another link (a backup on the same disk) frees nothing
// when deleted, a sparse one only the blocks it holds. Where only such files are left, nothing is
// deleted and recording is held as one that cannot make room; where a plain recording can make
// room the old day and the plain recording go but the linked ones, though older, stay.
TEST(FullFolder, RecordingsThatFreeNothingAreNotDeleted) {
    TempProgramDir home;
    const std::tm today = Today(), old = DaysBefore(10);
    const std::time_t now = std::time(nullptr);
    struct Case {
        const char* name;
        bool plainToo;  // a plain recording of today beside the linked and sparse ones
        live::hk::HoldReason held;
    } cases[] = {{"only linked and sparse recordings: nothing goes", false, live::hk::HoldReason::NoRoom},
                 {"a plain recording makes room: the linked one stays", true, live::hk::HoldReason::None}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ztx::fixtures::SmallDisk disk(home.Path() + "/disk", 16);
        if (!disk.Mounted()) {
            GTEST_SKIP() << disk.Error();
        }
        const std::string root = disk.Path();
        fs::create_directories(root + "/backup");
        // An old day: a recording also kept in the backup folder, and a sparse one (64 MB long,
        // 64 KB written); today: an hour-old recording kept in the backup too.
        const std::string oldLinked = RecordingPath(root, "Gate", 1, old, 10, 0, 0);
        const std::string oldSparse = RecordingPath(root, "Gate", 1, old, 11, 0, 0);
        const std::string todayLinked = RecordingPath(root, "Gate", 1, today, 0, 0, 0);
        WriteFile(oldLinked, 2 << 20, now - 10 * 86400);
        WriteFile(oldSparse, 64 << 10, now - 10 * 86400);
        fs::resize_file(oldSparse, 64 << 20);
        WriteFile(todayLinked, 1 << 20, now - 7200);
        fs::create_hard_link(oldLinked, root + "/backup/old.avi");
        fs::create_hard_link(todayLinked, root + "/backup/today.avi");
        std::string plain;
        if (c.plainToo) {
            plain = RecordingPath(root, "Gate", 1, today, 0, 30, 0);
            WriteFile(plain, 3 << 20, now - 3600);
        }
        // 5.5 MB free, 8 MB floor: the plain recording can lift it, the others cannot.
        FillTo(root, 5.5);
        const live::hk::StorageSettings settings{{root}, 8, live::hk::OldFilePolicy::Quick};
        DiskEnv env;
        const live::hk::StorageCheckResult r = live::hk::StorageCheck(env, settings, root);
        EXPECT_TRUE(r.spaceLow);
        for (const std::string& kept :
             {oldLinked, todayLinked, root + "/backup/old.avi", root + "/backup/today.avi"}) {
            EXPECT_TRUE(fs::exists(kept)) << kept;
        }
        EXPECT_EQ(!c.plainToo, fs::exists(oldSparse));
        if (c.plainToo) {
            EXPECT_FALSE(fs::exists(plain));
        }
        EXPECT_EQ(r.holdReason, c.held);
        EXPECT_EQ(r.recordingHeld, c.held != live::hk::HoldReason::None);
    }
}

// One check deletes at most 512 files. An old day of 1000 small recordings that can make room
// takes two checks: while recording is held after the first, the dialog bar of the real main
// window says that old recordings are being deleted to make room, never that deleting cannot
// make room; after the second, recording goes on and the text goes.
TEST(FullFolder, WhileTheCleanUpGoesOnTheBarSaysSo) {
    AwayCameraOnSmallDisk program;
    auto& [home, disk, session, id] = program;
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    const std::tm old = DaysBefore(10);
    const std::time_t written = std::time(nullptr) - 10 * 86400;
    for (int i = 0; i < 1000; ++i) {
        WriteFile(RecordingPath(disk.Path(), "Gate", id, old, i / 3600, i / 60 % 60, i % 60), 8 << 10,
                  written);
    }
    // 2 MB free, 8 MB floor: 512 files (4 MB) leave it below, all 1000 (7.8 MB) lift it.
    FillTo(disk.Path(), 2);
    ASSERT_EQ(DbSetParamString(kParamRecordDir, disk.Path().c_str()), 0);
    ASSERT_EQ(DbSetParamInt(kParamFree, 8), 0);
    live::SetRecordDrive(QString());

    ASSERT_NO_FATAL_FAILURE(session.ShowMainWindow());
    CLiveDlg* page = session.LivePage();
    ASSERT_NE(page, nullptr);
    std::vector<std::string> texts;  // the bar's text after each check
    QObject::connect(page, &CLiveDlg::SpaceWarning, [&](const QString&, bool) {
        texts.push_back(session.DialogBar()->WarningText().toStdString());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !texts.empty() && texts.back().empty(); }, 60000));

    // The second check began below the floor and ended above it: the low-space text once more.
    const std::string goesOn = "Recording stopped: " + disk.Path() +
                               " has less than 8 MB free. Old recordings are being deleted to make room; "
                               "recording goes on once there is room.";
    EXPECT_EQ(texts, (std::vector<std::string>{goesOn, disk.Path() + " space is less than 8M", ""}));
    EXPECT_EQ(RecordingRows(),
              (std::vector<std::pair<int, std::string>>{{kLogEventRecordingStopped, disk.Path()},
                                                        {kLogEventRecordingResumed, disk.Path()}}));
    EXPECT_FALSE(
        fs::exists(disk.Path() + "/ZTX/Gate+" + std::to_string(id) + "/OV_Record/" + DayFolderName(old)));
    session.CloseMainWindow();
}
