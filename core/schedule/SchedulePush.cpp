/*
 * Replays a camera's stored weekly schedule into its engine camera. Both public pushes go through
 * the anonymous Push, which checks the camera row, both callbacks and the engine camera. It then
 * sets the save folder, empties the auto-save (record) or motion-save (alarm) list, and adds one
 * ScheduleTimeEntry per enabled template slot of each weekday row. ApplyAlarmSchedule then reads
 * the camera's alarm row and sets the motion action, pre-save, level, gap and detection map.
 * MotionActionFor and MotionMapFromBlock do the conversion.
 */
#include "core/schedule/SchedulePush.h"

#include <cstring>

#include "core/db/Db.h"
#include "core/log/Trace.h"
#include "core/schedule/ScheduleModel.h"

namespace {

// Picks both the schedule query and the engine list (auto-save or motion-save) that Push works on.
enum class Kind { Record, Alarm };

// Shared part of both pushes. Returns the engine camera ready for further settings (alarm), or
// sets result and returns null when the push ends here.
std::unique_ptr<IScheduleCamera> Push(Kind kind, int cameraId, int enabled,
                                      const ScheduleCameraLookup& lookup,
                                      const SaveFolderSetter& setSaveFolder, int* result) {
    *result = 0;
    // The result stays 0, and no engine method is called, when the camera row is not found, either
    // callback is empty, or lookup gives no engine camera.
    CameraRecord cam{};
    if (DbGetCameraById(cameraId, &cam) != 0 || !lookup || !setSaveFolder)
        return nullptr;
    std::unique_ptr<IScheduleCamera> engine = lookup(cameraId);
    if (!engine)
        return nullptr;

    const bool record = kind == Kind::Record;
    // Disabled: the engine's list is emptied whether or not schedule rows exist, so switching a
    // camera's schedule off always stops it.
    if (enabled == 0) {
        setSaveFolder(*engine);
        record ? engine->ResetAutoSaveTime() : engine->ResetMotionSaveTime();
        *result = 1;
        return nullptr;
    }

    ScheduleRecord* rows = nullptr;
    int count = 0;
    // Db results are 0 rows, 1 no row and -1 failure, so a camera with its schedule enabled but no
    // rows returns result 0. In that case its engine list is left as it was.
    const int rc = record ? DbGetRecordSchedulesByWeek(cameraId, &rows, &count)
                          : DbGetAlarmSchedules(cameraId, &rows, &count);
    if (rc != 0)
        return nullptr;
    // Takes the query's array so it is released with delete[] on every return below.
    std::unique_ptr<ScheduleRecord[]> owned(rows);

    // The folder is set before the list is reset, in the same order as the disabled branch.
    setSaveFolder(*engine);
    record ? engine->ResetAutoSaveTime() : engine->ResetMotionSaveTime();
    for (int i = 0; i < count; ++i) {
        const ScheduleRecord& row = rows[i];
        // A row whose week is outside 0..6 is skipped, as is a row whose templet id no longer
        // finds a template.
        if (row.week < 0 || row.week > 6)
            continue;
        TemplateRecord t{};
        t.id = row.templet;
        if (DbGetTemplateById(&t) != 0)
            continue;
        for (const TemplateSlot& s : t.slot) {
            if (s.enable == 0)
                continue;
            // Example: week 2, slot 08:30..23:59 gives week[2]=1 and 08:30..24:00. The slot's
            // second fields are not used.
            const ScheduleTimeEntry e =
                ScheduleEntryFor(row.week, s.hourbegin, s.minubegin, s.hourend, s.minuend);
            if (record) {
                engine->AddAutoSaveTime(e);
                TraceA(1, "===Record Schedule: Week(%d) %02d:%02d--%02d:%02d===", row.week, e.startHour,
                       e.startMinute, e.endHour, e.endMinute);
            } else {
                engine->AddMotionSaveTime(e);
            }
        }
    }
    *result = 1;
    return engine;
}

}  // namespace

// A week outside 0..6 leaves all seven day flags 0. Only an exact 23:59 end becomes 24:00; 23:58
// or 12:59 stay as given.
ScheduleTimeEntry ScheduleEntryFor(int week, int hourBegin, int minuteBegin, int hourEnd, int minuteEnd) {
    ScheduleTimeEntry e{};
    if (week >= 0 && week < 7)
        e.week[week] = 1;
    e.startHour = hourBegin;
    e.startMinute = minuteBegin;
    e.endHour = hourEnd;
    e.endMinute = minuteEnd;
    if (hourEnd == 23 && minuteEnd == 59) {
        e.endHour = 24;
        e.endMinute = 0;
    }
    return e;
}

// Both kinds enabled gives type 3. Otherwise images take precedence: enableImage 1, imageNum 4,
// enableVideo 0 gives {2,4,0}. Neither gives {0,0,5}.
MotionAction MotionActionFor(int enableImage, int imageNum, int enableVideo, int videoDuration) {
    if (enableImage != 0 && enableVideo != 0)
        return {3, imageNum, videoDuration};
    if (enableImage != 0)
        return {2, imageNum, 0};
    if (enableVideo != 0)
        return {1, 0, videoDuration};
    return {0, 0, 5};
}

// Stored index 24*c+r maps to 32*r+c. For example, stored cell 24 (column 1, row 0) becomes map
// cell 1. Any character other than '1' becomes '0'.
std::string MotionMapFromBlock(const char* block) {
    std::string map(kMotionCells, '0');
    if (block == nullptr)
        return map;
    const std::size_t len = strnlen(block, kMotionCells);
    for (int c = 0; c < kMotionColumns; ++c) {
        for (int r = 0; r < kMotionRows; ++r) {
            const std::size_t i = static_cast<std::size_t>(c * kMotionRows + r);
            // Stored indexes only grow, so the first index past the block's length ends the copy
            // and the remaining cells stay '0'.
            if (i >= len)
                return map;
            map[static_cast<std::size_t>(r * kMotionColumns + c)] = block[i] == '1' ? '1' : '0';
        }
    }
    return map;
}

int ApplyRecordSchedule(int cameraId, int recordEnabled, const ScheduleCameraLookup& lookup,
                        const SaveFolderSetter& setSaveFolder) {
    int result = 0;
    // The engine camera that Push returns is not kept here.
    Push(Kind::Record, cameraId, recordEnabled, lookup, setSaveFolder, &result);
    return result;
}

int ApplyAlarmSchedule(int cameraId, int alarmEnabled, const ScheduleCameraLookup& lookup,
                       const SaveFolderSetter& setSaveFolder) {
    int result = 0;
    std::unique_ptr<IScheduleCamera> engine =
        Push(Kind::Alarm, cameraId, alarmEnabled, lookup, setSaveFolder, &result);
    // A null engine means either the disabled case (result 1) or a failed check (result 0).
    if (!engine)
        return result;
    AlarmRecord alarm{};
    alarm.cameraid = cameraId;
    // The return code is not checked, so the settings below use whatever alarm holds. alarm starts
    // zeroed, and a zeroed record gives action {0,0,5} and an all-'0' map.
    DbGetAlarmByCameraId(&alarm);
    const MotionAction a =
        MotionActionFor(alarm.enableimage, alarm.imagenum, alarm.enablevideo, alarm.videoduration);
    engine->SetMotionSaveType(a.type, a.snapshots, a.seconds);
    engine->SetPreSave(alarm.videopresave);
    engine->SetMotionDetectLevel(alarm.level);
    engine->SetMotionSpaceTime(alarm.motiongap);
    engine->SetMotionDetectMap(MotionMapFromBlock(alarm.block));
    return 1;
}
