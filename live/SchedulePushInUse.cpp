#include "live/SchedulePushInUse.h"

#include "core/common/RecordRoot.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/schedule/IpCameraScheduleAdapter.h"
#include "core/schedule/SchedulePush.h"
#include "live/LiveGlobals.h"

namespace live {

std::string RecordRootInUse() {
    std::string root = RecordDrive().toStdString();
    if (root.empty()) {
        char value[4096] = {};
        DbGetParamString(value, sizeof value, kParamRecordDir, kParamDefaultRecordDir);
        root = RecordRootsFromParam(value).front();
    }
    return root;
}

int PushRecordSchedule(int cameraId, int enable) {
    return ApplyRecordSchedule(cameraId, enable, EngineScheduleLookup(), RecordRootInUse());
}

int PushAlarmSchedule(int cameraId, int enable) {
    return ApplyAlarmSchedule(cameraId, enable, EngineScheduleLookup(), RecordRootInUse());
}

}  // namespace live
