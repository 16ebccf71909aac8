// Who writes a camera's save folder while the storage check moves the cameras off a full folder:
// the running Live page, its own housekeeping worker, two recording cameras shown in cells, and
// each writer as the program runs it (toolbar clicks, the schedule push, the engine rename, Local
// Settings through its dialog). The check is held just after its move, before it ends.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Viewcore.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/schedule/ScheduleModel.h"
#include "core/services/Globals.h"
#include "fixtures/RtspServer.h"
#include "live/EngineLink.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/SchedulePushInUse.h"
#include "live/VideoWnd.h"
#include "live/housekeeping/EngineStorageEnv.h"
#include "live/toolbar/LiveToolBar.h"
#include "tests/fixtures/LiveSession.h"
#include "tests/fixtures/LocalSettingsInput.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace fs = std::filesystem;

namespace {

bool OnRoot(int id, const std::string& root) {
    CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(id);
    return cam != nullptr && cam->GetSaveDir().rfind(root + "/", 0) == 0;
}

// The free space the page's storage check reads. Once armed, the full folder is low, and the
// first reading after the check has moved a camera to the roomy folder waits until Release: the
// check is held between its move and its end.
class HeldCheck {
public:
    HeldCheck(std::string full, std::string roomy, std::vector<int> ids)
        : m_full(std::move(full)), m_roomy(std::move(roomy)), m_ids(std::move(ids)) {}
    double FreeMb(const std::string& root) {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_armed && std::any_of(m_ids.begin(), m_ids.end(), [&](int id) { return OnRoot(id, m_roomy); })) {
            m_armed = false;
            m_held = true;
            m_cond.wait(lock, [this] { return !m_held; });
        }
        return root == m_full && m_fullLow ? 100 : 50000;
    }
    void Arm() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_fullLow = m_armed = true;
    }
    void Disarm() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_fullLow = m_armed = false;
    }
    bool Held() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_held;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held = false;
        m_cond.notify_all();
    }

private:
    const std::string m_full, m_roomy;
    const std::vector<int> m_ids;
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_fullLow = false, m_armed = false, m_held = false;
};

using ztx::test::ClickWidget;
using ztx::test::LocalSettingsOk;

void ClickTool(CLiveCellDlg* cell, int command) {
    QToolButton* b = cell->ToolBar()->Button(command);
    ASSERT_NE(b, nullptr);
    ClickWidget(b);
}

}  // namespace

// Every writer runs while the check is held: when the check ends, every camera records on the
// folder it chose, and that folder is the one in use.
TEST(SaveFolderWriters, EveryWriterDuringAStorageCheckLeavesTheCamerasOnTheFolderItChose) {
    EnsureApp("live_save_folder_test");
    TempProgramDir home;
    ztx::test::LiveSession session;
    session.BeginLiveSession();
    g_bAdministrator = 1;
    g_bFullScreen = 0;
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());

    const std::string full = home.Path() + "/full", roomy = home.Path() + "/roomy",
                      added = home.Path() + "/added";
    for (const std::string& d : {full, roomy, added}) {
        fs::create_directories(d);
    }
    ASSERT_EQ(DbSetParamString(kParamRecordDir, (full + ";" + roomy).c_str()), 0);
    ASSERT_EQ(DbSetParamInt(kParamFree, 1024), 0);
    std::vector<int> ids;
    for (const char* name : {"Gate", "Yard"}) {
        const int id = ztx::test::AddTestCamera({.name = name,
                                                 .viewindex = static_cast<int>(ids.size()) + 1,
                                                 .url = server.Url("/h264"),
                                                 .webPorts = true});
        const int fullDay[7] = {1, 1, 1, 1, 1, 1, 1};
        ASSERT_EQ(SaveWeekSchedule(id, kTemplateRecord, fullDay), 0);
        ASSERT_EQ(DbSetCameraRecordEnable(id, 1), 0);
        ids.push_back(id);
    }
    const int gate = ids[0];
    live::SetRecordDrive(QString());
    HeldCheck held(full, roomy, ids);
    live::hk::SetFreeSpaceSource([&held](const std::string& root) { return held.FreeMb(root); });

    std::unique_ptr<CLiveDlg> page;
    // Before the page goes, even after a failed assertion: a held check would keep it.
    struct LetGo {
        HeldCheck& held;
        ~LetGo() {
            held.Disarm();
            held.Release();
        }
    } letGo{held};
    ASSERT_NO_FATAL_FAILURE(ztx::test::ShowLivePage(page, 2));
    int checks = 0;  // every check ends with a word on the free space
    QObject::connect(page.get(), &CLiveDlg::SpaceWarning, [&](const QString&, bool) { ++checks; });
    auto waitChecks = [&](int n) {
        const int from = checks;
        return QTest::qWaitFor([&] { return checks >= from + n; }, kDeadlineMs);
    };
    CLiveCellDlg* cell = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            cell = page->CellFromCamera(gate);
            return cell != nullptr && cell->VideoWnd()->FramesShown() > 5;
        },
        kDeadlineMs));
    ASSERT_EQ(live::RecordDrive().toStdString(), full);

    struct Writer {
        const char* name;
        std::function<void()> run;
    };
    const Writer writers[] = {
        {"record schedule push", [&] { EXPECT_EQ(live::PushRecordSchedule(gate, 1), 1); }},
        {"alarm schedule push", [&] { EXPECT_EQ(live::PushAlarmSchedule(gate, 0), 1); }},
        {"manual record", [&] { ClickTool(cell, CLiveToolBar::kCmdRecord); }},
        {"snapshot", [&] { ClickTool(cell, CLiveToolBar::kCmdSnapshot); }},
        {"rename",
         [&] { live::eng::SetName(CIpCameraManager::GetInstance()->GetIpCamera(gate), "Gate house"); }},
        {"modified, same name",
         [&] { live::eng::SetName(CIpCameraManager::GetInstance()->GetIpCamera(gate), "Gate house"); }},
        {"Local Settings OK, nothing changed", [&] { LocalSettingsOk(""); }},
        {"Local Settings OK, a folder added", [&] { LocalSettingsOk(added); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        // Recording on the full folder, which has room until the check is armed.
        held.Disarm();
        ASSERT_TRUE(waitChecks(2));
        live::SetRecordDrive(QString::fromStdString(full));
        for (int id : ids) {
            CIpCameraManager::GetInstance()->GetIpCamera(id)->SetSaveDir(full);
        }
        held.Arm();
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.Held(); }, kDeadlineMs));

        w.run();
        held.Release();
        ASSERT_TRUE(waitChecks(2));
        EXPECT_EQ(live::RecordDrive().toStdString(), roomy);
        for (int id : ids) {
            EXPECT_TRUE(OnRoot(id, roomy))
                << id << " " << CIpCameraManager::GetInstance()->GetIpCamera(id)->GetSaveDir();
        }
        if (cell->IsRecording()) {
            ClickTool(cell, CLiveToolBar::kCmdRecord);
        }
    }
    held.Disarm();
    held.Release();
    page->ShutdownPage();
    page.reset();
    live::hk::SetFreeSpaceSource({});
    live::SetRecordDrive(QString());
    session.EndLiveSession();
    g_bAdministrator = 0;
}

// Recording went on on the second folder (the first was full); Local Settings opened and OK
// clicked with nothing changed: the cameras stay where they record, the drive in use stays, and
// the storage check is not told to read its settings again.
TEST(SaveFolderWriters, LocalSettingsOkWithNothingChangedMovesNothing) {
    EnsureApp("live_save_folder_test");
    TempProgramDir home;
    g_bAdministrator = 1;
    const std::string first = home.Path() + "/first", second = home.Path() + "/second";
    for (const std::string& d : {first, second}) {
        fs::create_directories(d);
    }
    ASSERT_EQ(DbSetParamString(kParamRecordDir, (first + ";" + second).c_str()), 0);
    ASSERT_EQ(DbSetParamInt(kParamFree, 1024), 0);
    const int id = ztx::test::AddTestCamera({.name = "Gate"});
    CIpCamera* cam = CIpCameraManager::GetInstance()->AddIpCamera(id, "Gate", "127.0.0.1", false);
    ASSERT_NE(cam, nullptr);
    cam->SetSaveDir(second);
    const std::string folder = cam->GetSaveDir();
    live::SetRecordDrive(QString::fromStdString(second));
    const int generation = live::StorageSettingsGeneration();

    LocalSettingsOk("");

    EXPECT_EQ(cam->GetSaveDir(), folder);
    EXPECT_EQ(live::RecordDrive().toStdString(), second);
    EXPECT_EQ(live::StorageSettingsGeneration(), generation);
    CIpCameraManager::DeleteInstance();
    live::SetRecordDrive(QString());
    g_bAdministrator = 0;
}

// The storage check is held after reading the drive and its settings (the first folder low, the
// second its choice); meanwhile Local Settings takes the second folder out and adds another, the
// first staying first. The held check moves no camera to the folder taken out: the next one,
// on the new settings, moves them all to the added folder.
TEST(SaveFolderWriters, AFolderTakenOutWhileACheckDecidesIsNeverUsed) {
    EnsureApp("live_save_folder_test");
    TempProgramDir home;
    ztx::test::LiveSession session;
    session.BeginLiveSession();
    g_bAdministrator = 1;
    const std::string full = home.Path() + "/full", removed = home.Path() + "/removed",
                      added = home.Path() + "/added";
    for (const std::string& d : {full, removed, added}) {
        fs::create_directories(d);
    }
    ASSERT_EQ(DbSetParamString(kParamRecordDir, (full + ";" + removed).c_str()), 0);
    ASSERT_EQ(DbSetParamInt(kParamFree, 1024), 0);
    std::vector<int> ids;
    for (const char* name : {"Gate", "Yard"}) {
        ids.push_back(ztx::test::AddTestCamera({.name = name, .url = "rtsp://127.0.0.1:1/none"}));
    }
    live::SetRecordDrive(QString());
    // The first reading of the full folder is the first pass's choice (it has room then); the
    // second, the first check's, waits until the test lets it go and finds it low.
    std::mutex lock;
    std::condition_variable cond;
    int fullReads = 0;
    bool released = false;
    live::hk::SetFreeSpaceSource([&](const std::string& root) -> double {
        std::unique_lock<std::mutex> hold(lock);
        if (root != full) {
            return 50000;
        }
        if (++fullReads == 2) {
            cond.notify_all();
            cond.wait(hold, [&] { return released; });
        }
        return fullReads == 1 ? 50000 : 100;
    });
    auto letGo = [&] {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
        cond.notify_all();
    };
    {
        std::unique_ptr<CLiveDlg> page;
        struct LetGo {
            std::function<void()> release;
            ~LetGo() { release(); }
        } atEnd{letGo};
        ASSERT_NO_FATAL_FAILURE(ztx::test::ShowLivePage(page, 2));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                std::lock_guard<std::mutex> hold(lock);
                return fullReads >= 2;
            },
            kDeadlineMs));
        ASSERT_EQ(live::RecordDrive().toStdString(), full);

        LocalSettingsOk(added, {removed});
        letGo();
        const bool moved = QTest::qWaitFor(
            [&] {
                return live::RecordDrive().toStdString() == added &&
                       std::all_of(ids.begin(), ids.end(), [&](int id) { return OnRoot(id, added); });
            },
            kDeadlineMs);
        EXPECT_TRUE(moved) << live::RecordDrive().toStdString();
        for (int id : ids) {
            EXPECT_FALSE(OnRoot(id, removed)) << id;
        }
        page->ShutdownPage();
    }
    live::hk::SetFreeSpaceSource({});
    live::SetRecordDrive(QString());
    session.EndLiveSession();
    g_bAdministrator = 0;
}
