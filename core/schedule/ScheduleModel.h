#pragma once

// Stored schedules and alarm settings: time templates (table templet), weekly record and alarm
// schedules (rschedule, alarmschedule) and per-camera alarm actions and motion settings (alarm).
// Same results as core/db/Db.h: 0 row / success, 1 no row, -1 failure.
//
//   SaveWeekSchedule(cameraId, kTemplateRecord, tindexPerWeekday);
//   AlarmRecord a{}; a.cameraid = id; DbGetAlarmByCameraId(&a);

#include <QString>

constexpr int kTemplateRecord = 0;
constexpr int kTemplateAlarm = 1;
constexpr int kTemplatesPerType = 9;  // tindex 0 "Null Template", 1 "Full Day", 2..8 "Template1".."Template7"
constexpr int kMotionColumns = 32;
constexpr int kMotionRows = 24;
constexpr int kMotionCells = kMotionColumns * kMotionRows;  // 768

struct TemplateSlot {
    int enable;
    int hourbegin;
    int hourend;
    int minubegin;
    int minuend;
    int secondbegin;
    int secondend;
};

struct TemplateRecord {
    int id;
    int type;
    int tindex;
    TemplateSlot slot[4];
    char comment[256];
};

struct ScheduleRecord {
    int id;
    int cameraid;
    int week;  // 0 Sunday .. 6 Saturday
    int templet;
};

struct AlarmRecord {
    int id;
    int cameraid;
    int enableimage;
    int imagenum;
    int enablevideo;
    int videopresave;
    int videoduration;
    char block[kMotionCells + 1];  // column-major: index 24*column + row
    int level;
    int motiongap;
    int enableaudio;
    int soundtype;
};

// ---- templet ---------------------------------------------------------------------------------
int DbGetTemplateById(TemplateRecord* rec);     // by rec->id; every field but comment
int DbGetTemplateByIndex(TemplateRecord* rec);  // by rec->type and rec->tindex
int DbGetTemplateId(TemplateRecord* rec, int* found);
// A row with rec's type, tindex, enables and times (no comment); rec->id receives its id.
int DbInsertTemplate(TemplateRecord* rec);
// insert 1: every column; otherwise every column but type and tindex of the row of (type, tindex).
int DbSaveTemplate(TemplateRecord* rec, int insert);

// ---- alarm -----------------------------------------------------------------------------------
int DbGetAlarmByCameraId(AlarmRecord* rec);  // by rec->cameraid
int DbGetAlarmId(AlarmRecord* rec, int* found);
int DbSaveAlarmAction(AlarmRecord* rec, int insert);  // insert: rec->id receives the new id
int DbSaveAlarmMotion(AlarmRecord* rec, int insert);

// ---- rschedule / alarmschedule ------------------------------------------------------------------
int DbCountAlarmSchedules(int cameraId, int* count);
int DbGetAlarmSchedules(int cameraId, ScheduleRecord** rows, int* count);  // stored order
int DbGetAlarmScheduleId(ScheduleRecord* rec, int* found);
int DbSaveAlarmSchedule(const ScheduleRecord* rec, int insert);
int DbCountRecordSchedules(int cameraId, int* count);
int DbGetRecordSchedules(int cameraId, ScheduleRecord** rows, int* count);
int DbGetRecordSchedulesByWeek(int cameraId, ScheduleRecord** rows, int* count);
int DbGetRecordScheduleId(ScheduleRecord* rec, int* found);
int DbSaveRecordSchedule(const ScheduleRecord* rec, int insert);

// ---- operations --------------------------------------------------------------------------------
// Writes one row per weekday 0..6 pointing at the template (type, tindexByWeekday[w]); a missing
// template row is created empty. One transaction; 0 / -1.
int SaveWeekSchedule(int cameraId, int type, const int tindexByWeekday[7]);
// The camera's tindex per weekday (0 "Null Template" where there is no row). 0 / -1.
int LoadWeekSchedule(int cameraId, int type, int tindexByWeekday[7]);
// Inserts the alarm row or updates the existing one (actions or motion columns only).
int SaveAlarmActions(const AlarmRecord* rec);
int SaveAlarmMotion(const AlarmRecord* rec);

// Display name of a template: its comment, else the default name of its tindex.
QString TemplateDisplayName(const TemplateRecord& rec);
// Name of a sound type: "AlarmAudio1.wav" for 0, "AlarmAudio2.wav" otherwise.
const char* AlarmSoundFile(int soundtype);

// Motion grid (row-major, index 32*row + column, '0'/'1') <-> stored block (column-major).
// A short block leaves the remaining cells as they were in grid.
void MotionBlockToGrid(const char* block, char grid[kMotionCells]);
void MotionGridToBlock(const char grid[kMotionCells], char block[kMotionCells + 1]);
