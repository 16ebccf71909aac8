// Motion while Playback or Map is in front, on the real main window, for both settings of "alarm
// even when there is no live view" (force decoding). Ticked, the camera is still decoded behind
// the other page: its motion records, pops up and writes its alarm-log row, though a Live cell
// holds the camera. Unticked, nothing decodes the camera there: no motion recording starts and no
// row is written until the Live page is back.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <cstring>
#include <filesystem>

#include "Viewcore.h"
#include "core/controls/ColorTabCtrl.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/schedule/ScheduleModel.h"
#include "core/services/Globals.h"
#include "core/services/MemoryServices.h"
#include "emap/CameraPopupDlg.h"
#include "emap/MapPageSetup.h"
#include "fixtures/RtspServer.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LivePageSetup.h"
#include "live/VideoWnd.h"
#include "shell/BrenvikView.h"
#include "shell/KTUPropertySheet.h"
#include "shell/MainFrame.h"
#include "tests/fixtures/MainWindow.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"
#include "users/log/LogWriter.h"
#include "users/login/LoginDlg.h"

using ztx::fixtures::kDeadlineMs;

namespace {

int AlarmRows() {
    int n = 0;
    DbCountLogs(kLogTypeAlarm, "0000", "9999", &n);
    return n;
}

class MotionBehindPages : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { EnsureApp("live_uipoll_test"); }
    void SetUp() override {
        ztx::test::UseAdminLogin();
        g_bD3DOutput = 0;
        CIpCameraManager::GetInstance();
        SetPromptHook([](const QString&, bool) { return 1; });
        RegisterLivePage();
        RegisterAlarmPopups();
        CLiveCellDlg::SetAlarmFrameMs(1000);
    }
    void TearDown() override {
        frame.reset();
        CLiveCellDlg::SetAlarmFrameMs(5000);
        CIpCameraManager::DeleteInstance();
        CBrenvikView::SetLoginRunner({});
        SetPromptHook({});
        g_bLoggedIn = 0;
    }

    TempProgramDir home;
    std::unique_ptr<CMainFrame> frame;
};

TEST_P(MotionBehindPages, EveryMotionRecordingHasItsAlarmRow) {
    const int forceDecode = GetParam();
    ztx::fixtures::RtspServer server({.width = 320, .height = 180});
    ASSERT_TRUE(server.Start());
    const std::string root = home.Path() + "/rec";
    std::filesystem::create_directories(root);
    ASSERT_EQ(DbSetParamString(kParamRecordDir, root.c_str()), 0);
    // Moving noise in a Live cell, watched for motion all day; motion records 2 s after the last.
    const int id = ztx::test::AddTestCamera({.name = "Yard", .viewindex = 1, .url = server.Url("/motion")});
    const int fullDay[7] = {1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(SaveWeekSchedule(id, kTemplateAlarm, fullDay), 0);
    AlarmRecord alarm{};
    alarm.cameraid = id;
    std::memset(alarm.block, '1', kMotionCells);
    alarm.level = 10;
    alarm.motiongap = 1;
    ASSERT_EQ(SaveAlarmMotion(&alarm), 0);
    alarm.enablevideo = 1;
    alarm.videoduration = 2;
    ASSERT_EQ(SaveAlarmActions(&alarm), 0);
    ASSERT_EQ(DbSetCameraAlarmEnable(id, 1), 0);
    ASSERT_EQ(DbSetCameraForceDecode(id, forceDecode), 0);

    frame = std::make_unique<CMainFrame>();
    frame->resize(1280, 800);
    frame->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return g_bLoggedIn.load() != 0; }, kDeadlineMs));
    auto* page = dynamic_cast<CLiveDlg*>(frame->GetView()->LivePage());
    ASSERT_NE(page, nullptr);
    CLiveCellDlg* cell = nullptr;
    CIpCamera* cam = nullptr;
    auto motionRecording = [&] { return (cam->m_nRecordFlags.load() & 2) != 0; };
    // On the Live page the cell shows the motion, which records.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            cell = page->CellFromCamera(id);
            cam = CIpCameraManager::GetInstance()->GetIpCamera(id);
            return cell != nullptr && cam != nullptr && cell->VideoWnd()->FramesShown() > 5 &&
                   motionRecording();
        },
        kDeadlineMs))
        << "no motion recording on the Live page";

    ztx::test::ClickPageTab(frame.get(), forceDecode != 0 ? 1 : 2);  // Playback, Map
    // The cell's alarm period ends; from then on the cell writes no row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cell->IsAlarmFrame(); }, kDeadlineMs));
    const int rows = AlarmRows();
    if (forceDecode != 0) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return AlarmRows() > rows && motionRecording(); }, kDeadlineMs))
            << "motion behind the page: recording " << motionRecording() << ", alarm rows " << AlarmRows()
            << " (" << rows << " before)";
        bool popup = false;
        for (CCameraPopupDlg* p : CCameraPopupDlg::AlarmPopups()) {
            popup = popup || p->CameraId() == id;
        }
        EXPECT_TRUE(popup) << "the alarm did not pop up over the page";
    } else {
        // Not decoded: the running motion recording ends with its post-record time and no new one
        // starts while the poll and the passes go on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !motionRecording(); }, kDeadlineMs));
        const int settled = AlarmRows();
        bool recorded = false;
        const int turns = page->PollTurns();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                recorded = recorded || motionRecording();
                return page->PollTurns() > turns + 100;
            },
            kDeadlineMs));
        EXPECT_FALSE(recorded) << "motion recorded though nothing decodes the camera";
        EXPECT_EQ(AlarmRows(), settled);
    }
}

INSTANTIATE_TEST_SUITE_P(ForceDecode, MotionBehindPages, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param != 0 ? "Ticked" : "Unticked"; });

}  // namespace
