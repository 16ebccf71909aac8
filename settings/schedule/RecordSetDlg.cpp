/*
 * Supplies the record-specific pieces of the schedule dialog. The enable flag is written through
 * DbSetCameraRecordEnable, the push goes to the record schedule, and the notification is the
 * record enable-changed message. Copies use type 1.
 */
#include "settings/schedule/RecordSetDlg.h"

#include "core/db/Db.h"
#include "core/messages/Messages.h"
#include "core/schedule/ScheduleModel.h"
#include "live/SchedulePushInUse.h"
#include "settings/schedule/ScheduleRules.h"

CRecordSetDlg::CRecordSetDlg(QWidget* parent) : CScheduleSetDlg(kTemplateRecord, parent) {
    setProperty("ctrlId", 236);
    setWindowTitle(QStringLiteral("Record Schedule"));
    BuildCommon(QStringLiteral("Record Schedule:"), 1173, nullptr);
    Start(QStringLiteral("RECORDSETDLG"));
}

int CRecordSetDlg::WriteEnable(int cameraId, int value) {
    return DbSetCameraRecordEnable(cameraId, value);
}

int CRecordSetDlg::Push(int cameraId, int enable) {
    return live::PushRecordSchedule(cameraId, enable);
}

int CRecordSetDlg::NotifyMessage() const {
    return UWM_RECORD_ENABLE_CHANGED;
}
