#pragma once

// "Record Schedule": per camera the schedule-recording switch and the week of record templates.
// A save writes recordenable and the seven rschedule rows, pushes the record schedule into the
// engine and tells the main window (UWM_RECORD_ENABLE_CHANGED). GUI thread only.

#include "settings/schedule/ScheduleSetDlg.h"

class CRecordSetDlg : public CScheduleSetDlg {
    Q_OBJECT
public:
    explicit CRecordSetDlg(QWidget* parent = nullptr);

protected:
    int EnableOf(const CameraRecord& cam) const override { return cam.recordenable; }
    int WriteEnable(int cameraId, int value) override;
    int Push(int cameraId, int enable) override;
    int NotifyMessage() const override;
    int CopyType() const override { return 1; }
};
