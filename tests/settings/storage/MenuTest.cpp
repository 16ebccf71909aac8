// The settings menu commands of the main window open the schedule and record settings dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "settings/SettingsSetup.h"
#include "settings/schedule/AlarmSetDlg.h"
#include "settings/schedule/RecordSetDlg.h"
#include "settings/storage/StorageSetDlg.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/TempProgramDir.h"

namespace {

struct SettingsMenu : ::testing::Test, ShellFixture {
    TempProgramDir home;
};

// Runs the command; the modal dialog it opens is cancelled by a click on its Cancel button.
template <class Dialog>
bool OpensAndCancels(QAction* action) {
    bool seen = false;
    QTimer::singleShot(0, [&seen]() {
        auto* dlg = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dlg == nullptr)
            return;
        seen = true;
        QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
    });
    action->trigger();
    return seen;
}

TEST_F(SettingsMenu, ScheduleAndLocalSettingsCommandsAreEnabledAndOpenTheirDialogs) {
    RegisterSettingsDialogs();
    Open();
    ASSERT_EQ(g_bLoggedIn.load(), 1);
    for (int id : {ID_ALARM_SCHEDULE, ID_RECORD_SCHEDULE, ID_LOCAL_SETTINGS})
        EXPECT_TRUE(frame->Action(id)->isEnabled()) << id;
    EXPECT_TRUE(OpensAndCancels<CAlarmSetDlg>(frame->Action(ID_ALARM_SCHEDULE)));
    EXPECT_TRUE(OpensAndCancels<CRecordSetDlg>(frame->Action(ID_RECORD_SCHEDULE)));
    EXPECT_TRUE(OpensAndCancels<CStorageSetDlg>(frame->Action(ID_LOCAL_SETTINGS)));
    for (int id : {ID_ALARM_SCHEDULE, ID_RECORD_SCHEDULE, ID_LOCAL_SETTINGS})
        CMainFrame::RegisterDialog(id, nullptr);
}

// Settings > Local Settings opens the dialog by its own name, "Record Settings".
TEST_F(SettingsMenu, LocalSettingsOpensTheDialogNamedRecordSettings) {
    RegisterSettingsDialogs();
    Open();
    ASSERT_EQ(g_bLoggedIn.load(), 1);
    QAction* item = frame->Action(ID_LOCAL_SETTINGS);
    EXPECT_EQ(item->text(), QString("Local Settings"));
    QString title;
    QTimer::singleShot(0, [&title]() {
        if (auto* dlg = qobject_cast<CStorageSetDlg*>(QApplication::activeModalWidget())) {
            title = dlg->windowTitle();
            QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
        }
    });
    item->trigger();
    EXPECT_EQ(title, QString("Record Settings"));
    CMainFrame::RegisterDialog(ID_LOCAL_SETTINGS, nullptr);
}

}  // namespace
