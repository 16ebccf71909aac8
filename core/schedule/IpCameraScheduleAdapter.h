#pragma once

// The schedule push's view of an engine camera (CIpCamera of libViewcore).
//
//   ApplyRecordSchedule(id, enabled, EngineScheduleLookup(), setSaveFolder);

#include "core/schedule/SchedulePush.h"

class CIpCamera;

class CIpCameraScheduleAdapter : public IScheduleCamera {
public:
    explicit CIpCameraScheduleAdapter(CIpCamera* camera) : m_pCamera(camera) {}
    void SetSaveDir(const std::string& dir) override;
    void ResetAutoSaveTime() override;
    void AddAutoSaveTime(const ScheduleTimeEntry& entry) override;
    void ResetMotionSaveTime() override;
    void AddMotionSaveTime(const ScheduleTimeEntry& entry) override;
    void SetMotionSaveType(int type, int snapshots, int seconds) override;
    void SetPreSave(int seconds) override;
    void SetMotionDetectLevel(int level) override;
    void SetMotionSpaceTime(int seconds) override;
    void SetMotionDetectMap(const std::string& map) override;

private:
    CIpCamera* m_pCamera;
};

// Finds cameras in the engine's CIpCameraManager by their database id.
ScheduleCameraLookup EngineScheduleLookup();
