/*
 * Registers one menu handler per settings command; each handler builds its dialog on the given
 * parent and runs it modally, so the dialog exists only while exec runs.
 */
#include "settings/SettingsSetup.h"

#include "settings/schedule/AlarmSetDlg.h"
#include "settings/schedule/RecordSetDlg.h"
#include "settings/storage/StorageSetDlg.h"
#include "shell/MainFrame.h"

void RegisterSettingsDialogs() {
    CMainFrame::RegisterDialog(ID_ALARM_SCHEDULE, [](QWidget* parent) {
        CAlarmSetDlg dlg(parent);
        dlg.exec();
    });
    CMainFrame::RegisterDialog(ID_RECORD_SCHEDULE, [](QWidget* parent) {
        CRecordSetDlg dlg(parent);
        dlg.exec();
    });
    CMainFrame::RegisterDialog(ID_LOCAL_SETTINGS, [](QWidget* parent) {
        CStorageSetDlg dlg(parent);
        dlg.exec();
    });
}
