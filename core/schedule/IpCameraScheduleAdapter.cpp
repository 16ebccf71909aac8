/*
 * Adapts an engine camera to the schedule push's IScheduleCamera: each setter forwards to the
 * wrapped CIpCamera, which the adapter only points at and never deletes, and time entries are
 * converted field by field first.
 */
#include "core/schedule/IpCameraScheduleAdapter.h"

#include "Viewcore.h"

namespace {

_record_time_t ToEngine(const ScheduleTimeEntry& e) {
    // Zero-initialized, so any engine field not set below starts at 0.
    _record_time_t t{};
    for (int d = 0; d < 7; ++d)
        t.week[d] = e.week[d];
    t.start_hour = e.startHour;
    t.start_min = e.startMinute;
    t.end_hour = e.endHour;
    t.end_min = e.endMinute;
    return t;
}

}  // namespace

void CIpCameraScheduleAdapter::SetSaveDir(const std::string& dir) {
    m_pCamera->SetSaveDir(dir);
}
void CIpCameraScheduleAdapter::ResetAutoSaveTime() {
    m_pCamera->ResetAutoSaveTime();
}
void CIpCameraScheduleAdapter::AddAutoSaveTime(const ScheduleTimeEntry& entry) {
    m_pCamera->AddAutoSaveTime(ToEngine(entry));
}
void CIpCameraScheduleAdapter::ResetMotionSaveTime() {
    m_pCamera->ResetMotionSaveTime();
}
void CIpCameraScheduleAdapter::AddMotionSaveTime(const ScheduleTimeEntry& entry) {
    m_pCamera->AddMotionSaveTime(ToEngine(entry));
}
void CIpCameraScheduleAdapter::SetMotionSaveType(int type, int snapshots, int seconds) {
    m_pCamera->SetMotionSaveType(type, snapshots, seconds);
}
void CIpCameraScheduleAdapter::SetPreSave(int seconds) {
    m_pCamera->SetPreSave(seconds);
}
void CIpCameraScheduleAdapter::SetMotionDetectLevel(int level) {
    m_pCamera->SetMotionDetectLevel(level);
}
void CIpCameraScheduleAdapter::SetMotionSpaceTime(int seconds) {
    m_pCamera->SetMotionSpaceTime(seconds);
}
void CIpCameraScheduleAdapter::SetMotionDetectMap(const std::string& map) {
    // A map shorter than 768 bytes is ignored; the engine receives only a pointer to the bytes,
    // with no length.
    if (map.size() < 768)
        return;
    m_pCamera->SetMotionDetectMap(reinterpret_cast<const unsigned char*>(map.data()));
}

ScheduleCameraLookup EngineScheduleLookup() {
    // Each call looks the camera up anew in the manager singleton and returns null when the
    // manager or the id is missing.
    return [](int cameraId) -> std::unique_ptr<IScheduleCamera> {
        CIpCameraManager* manager = CIpCameraManager::GetInstance();
        CIpCamera* camera = manager != nullptr ? manager->GetIpCamera(cameraId) : nullptr;
        if (camera == nullptr)
            return nullptr;
        return std::make_unique<CIpCameraScheduleAdapter>(camera);
    };
}
