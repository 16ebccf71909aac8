// The UI poll keeps the camera rows in memory; a change saved in a settings dialog still reaches
// it at once. On the real main window the user switches a hidden camera's "force decoding" off in
// Alarm Schedule: the poll stops the engine decoding it within a few turns. Switched on again,
// the poll leaves the decoding the dialog started alone.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "Viewcore.h"
#include "core/controls/Prompt.h"
#include "core/services/Globals.h"
#include "core/services/MemoryServices.h"
#include "fixtures/RtspServer.h"
#include "live/EngineLink.h"
#include "live/LiveDlg.h"
#include "live/LivePageSetup.h"
#include "settings/SettingsSetup.h"
#include "settings/schedule/AlarmSetDlg.h"
#include "shell/BrenvikView.h"
#include "shell/MainFrame.h"
#include "tests/fixtures/MainWindow.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"
#include "users/login/LoginDlg.h"

using ztx::fixtures::kDeadlineMs;

namespace {

// Alarm Schedule from the main window's menu; drive() gets the dialog once it shows.
void InAlarmSchedule(CMainFrame* frame, const std::function<void(CAlarmSetDlg*)>& drive) {
    bool driven = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CAlarmSetDlg*>(QApplication::activeModalWidget());
        if (!driven && dlg != nullptr && dlg->isVisible()) {
            driven = true;
            poll.stop();
            drive(dlg);
        }
    });
    poll.start(20);
    QAction* open = frame->Action(ID_ALARM_SCHEDULE);
    ASSERT_NE(open, nullptr);
    open->trigger();
    poll.stop();
    EXPECT_TRUE(driven);
}

void ClickCheck(QCheckBox* c) {
    ASSERT_TRUE(c->isVisible() && c->isEnabled());
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(8, c->height() / 2));
}

class ForceDecodeNotice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApp("live_uipoll_test"); }
    void SetUp() override {
        ztx::test::UseAdminLogin();
        g_bD3DOutput = 0;
        CIpCameraManager::GetInstance();
        SetPromptHook([](const QString&, bool) { return 1; });
        RegisterLivePage();
        RegisterSettingsDialogs();
    }
    void TearDown() override {
        frame.reset();
        for (int id : {ID_ALARM_SCHEDULE, ID_RECORD_SCHEDULE, ID_LOCAL_SETTINGS}) {
            CMainFrame::RegisterDialog(id, nullptr);
        }
        CIpCameraManager::DeleteInstance();
        CBrenvikView::SetLoginRunner({});
        SetPromptHook({});
    }

    TempProgramDir home;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace

TEST_F(ForceDecodeNotice, ASavedChangeReachesThePollAtOnce) {
    ztx::fixtures::RtspServer server({.width = 320, .height = 180});
    ASSERT_TRUE(server.Start());
    const int id = ztx::test::AddTestCamera({.name = "Yard", .url = server.Url("/h264")});
    ASSERT_EQ(DbSetCameraAlarmEnable(id, 1), 0);
    ASSERT_EQ(DbSetCameraForceDecode(id, 1), 0);

    frame = std::make_unique<CMainFrame>();
    frame->resize(1280, 800);
    frame->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return g_bLoggedIn.load() != 0; }, kDeadlineMs));
    auto* page = dynamic_cast<CLiveDlg*>(frame->GetView()->LivePage());
    ASSERT_NE(page, nullptr);
    page->SetTurnMs(5);  // the first connection passes come sooner; the poll keeps its 50 ms turns
    // No cell shows the camera: the connection pass opens it and has it decoded for its alarms.
    CIpCamera* cam = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            cam = live::eng::GetIpCamera(id);
            return cam != nullptr && live::eng::IsMainVideoOpenSuc(cam) && cam->GetForceDecode() == 1;
        },
        60000));
    // Steady: the poll has read the rows and keeps them. The passes go back to their pace (one
    // in 5 s), so none starts the decoding again while the poll is watched.
    page->SetTurnMs(50);
    const int before = page->PollTurns();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->PollTurns() >= before + 5; }, kDeadlineMs));
    EXPECT_EQ(cam->GetForceDecode(), 1);

    // Switched off and saved: the poll stops the decoding.
    InAlarmSchedule(frame.get(), [](CAlarmSetDlg* dlg) {
        ASSERT_TRUE(dlg->ForceDecodeCheck()->isChecked());
        ClickCheck(dlg->ForceDecodeCheck());
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return cam->GetForceDecode() == 0; }, kDeadlineMs));

    // Switched on again: the dialog starts the decoding and the poll keeps it.
    InAlarmSchedule(frame.get(), [](CAlarmSetDlg* dlg) {
        ASSERT_FALSE(dlg->ForceDecodeCheck()->isChecked());
        ClickCheck(dlg->ForceDecodeCheck());
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(cam->GetForceDecode(), 1);
    const int turns = page->PollTurns();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->PollTurns() >= turns + 20; }, kDeadlineMs));
    EXPECT_EQ(cam->GetForceDecode(), 1);
}
