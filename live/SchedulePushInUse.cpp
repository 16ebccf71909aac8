/*
 * Runs the shared record and alarm schedule pushes against the engine's cameras. Each push gets a
 * save-folder writer that takes the root in use under the drive-change lock.
 */
#include "live/SchedulePushInUse.h"

#include "core/schedule/IpCameraScheduleAdapter.h"
#include "core/schedule/SchedulePush.h"
#include "live/SaveFolderInUse.h"

namespace live {

namespace {
void SetSaveFolderInUse(IScheduleCamera& camera) {
    // The returned root is not needed here; only the write matters.
    WriteSaveFolderInUse([&camera](const std::string& root) { camera.SetSaveDir(root); });
}
}  // namespace

int PushRecordSchedule(int cameraId, int enable) {
    return ApplyRecordSchedule(cameraId, enable, EngineScheduleLookup(), SetSaveFolderInUse);
}

int PushAlarmSchedule(int cameraId, int enable) {
    return ApplyAlarmSchedule(cameraId, enable, EngineScheduleLookup(), SetSaveFolderInUse);
}

}  // namespace live
