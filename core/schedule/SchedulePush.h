#pragma once

// Pushes a camera's stored record schedule, alarm schedule and motion settings into its engine
// camera. The push talks to the engine through IScheduleCamera, so it can be tested with a fake;
// core/schedule/IpCameraScheduleAdapter.h adapts the engine's CIpCamera.
//
//   ApplyRecordSchedule(cameraId, cam.recordenable, lookup, setSaveFolder);
//   ApplyAlarmSchedule(cameraId, cam.alarmenable, lookup, setSaveFolder);

#include <functional>
#include <memory>
#include <string>

// One schedule entry for the engine: day flags (0 Sunday) and a span in hours and minutes;
// an end of 24:00 means the end of the day.
struct ScheduleTimeEntry {
    int week[7];
    int startHour;
    int startMinute;
    int endHour;
    int endMinute;
};

// What the push calls on an engine camera.
class IScheduleCamera {
public:
    virtual ~IScheduleCamera() = default;
    virtual void SetSaveDir(const std::string& dir) = 0;
    virtual void ResetAutoSaveTime() = 0;
    virtual void AddAutoSaveTime(const ScheduleTimeEntry& entry) = 0;
    virtual void ResetMotionSaveTime() = 0;
    virtual void AddMotionSaveTime(const ScheduleTimeEntry& entry) = 0;
    // type 3 snapshots and video, 2 snapshots, 1 video, 0 neither.
    virtual void SetMotionSaveType(int type, int snapshots, int seconds) = 0;
    virtual void SetPreSave(int seconds) = 0;
    virtual void SetMotionDetectLevel(int level) = 0;
    virtual void SetMotionSpaceTime(int seconds) = 0;
    // 768 characters '0'/'1', row-major (32 per row, 24 rows).
    virtual void SetMotionDetectMap(const std::string& map) = 0;
};

// The engine camera of a database camera id, or null when the engine has none.
using ScheduleCameraLookup = std::function<std::unique_ptr<IScheduleCamera>(int cameraId)>;

// Gives the engine camera its save folder. The program's takes the recording root in use at the
// moment it writes (live/SaveFolderInUse.h), never one read before the push.
using SaveFolderSetter = std::function<void(IScheduleCamera& camera)>;

// 1 when the engine camera was updated; 0 when the camera row, its schedule rows (with
// recording enabled) or its engine camera are missing. With recordEnabled 0 the engine's list is
// always emptied.
int ApplyRecordSchedule(int cameraId, int recordEnabled, const ScheduleCameraLookup& lookup,
                        const SaveFolderSetter& setSaveFolder);
// The same for the alarm schedule; with alarmEnabled 0 only the motion list is emptied.
int ApplyAlarmSchedule(int cameraId, int alarmEnabled, const ScheduleCameraLookup& lookup,
                       const SaveFolderSetter& setSaveFolder);

// Motion action from the alarm row's columns: {type, snapshots, seconds}.
struct MotionAction {
    int type;
    int snapshots;
    int seconds;
};
MotionAction MotionActionFor(int enableImage, int imageNum, int enableVideo, int videoDuration);
// Stored (column-major) block -> engine map (row-major); cells beyond a short block are '0'.
std::string MotionMapFromBlock(const char* block);
// Entry for one template slot on one weekday (seconds dropped, 23:59 -> 24:00).
ScheduleTimeEntry ScheduleEntryFor(int week, int hourBegin, int minuteBegin, int hourEnd, int minuteEnd);
