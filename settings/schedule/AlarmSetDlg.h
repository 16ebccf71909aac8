#pragma once

// "Alarm Schedule": per camera the alarm switch, the forced decoding without a view, the alarm
// actions (snapshots, alarm recording with pre-record, alarm sound) and the week of alarm
// templates; opens the motion settings. A save writes alarmenable, forcedecode, the action
// columns and the seven alarmschedule rows (never the motion columns), pushes the alarm
// settings into the engine and tells the main window (UWM_ALARM_ENABLE_CHANGED). GUI thread.

#include "settings/schedule/ScheduleSetDlg.h"

class CFilterEdit;
class CSpinButtons;
class QComboBox;

class CAlarmSetDlg : public CScheduleSetDlg {
    Q_OBJECT
public:
    explicit CAlarmSetDlg(QWidget* parent = nullptr);

    QCheckBox* ForceDecodeCheck() const { return m_pForce; }
    QCheckBox* CaptureCheck() const { return m_pCapture; }
    QCheckBox* RecordCheck() const { return m_pRecord; }
    QCheckBox* AudioCheck() const { return m_pAudio; }
    CFilterEdit* ImageCountEdit() const { return m_pImageNum; }
    CFilterEdit* PostRecordEdit() const { return m_pPost; }
    CFilterEdit* PreRecordEdit() const { return m_pPre; }
    CSpinButtons* ImageCountSpin() const { return m_pImageSpin; }
    CSpinButtons* PostRecordSpin() const { return m_pPostSpin; }
    CSpinButtons* PreRecordSpin() const { return m_pPreSpin; }
    QComboBox* SoundList() const { return m_pSound; }
    QPushButton* MotionButton() const { return m_pMotion; }
    QPushButton* PlayButton() const { return m_pPlay; }

protected:
    int EnableOf(const CameraRecord& cam) const override { return cam.alarmenable; }
    int WriteEnable(int cameraId, int value) override;
    int Push(int cameraId, int enable) override;
    int NotifyMessage() const override;
    int CopyType() const override { return 2; }
    void LoadExtra(int cameraId) override;
    int SaveExtra(int cameraId) override;
    void UpdateEnableStates(bool on) override;

private:
    QWidget* BuildActions();
    void UpdateActionStates();
    void OnSetMotionBlocks();
    void OnPlay();

    QCheckBox* m_pForce = nullptr;
    QCheckBox* m_pCapture = nullptr;
    QCheckBox* m_pRecord = nullptr;
    QCheckBox* m_pAudio = nullptr;
    CFilterEdit* m_pImageNum = nullptr;
    CFilterEdit* m_pPost = nullptr;
    CFilterEdit* m_pPre = nullptr;
    CSpinButtons* m_pImageSpin = nullptr;
    CSpinButtons* m_pPostSpin = nullptr;
    CSpinButtons* m_pPreSpin = nullptr;
    QComboBox* m_pSound = nullptr;
    QPushButton* m_pMotion = nullptr;
    QPushButton* m_pPlay = nullptr;
};
