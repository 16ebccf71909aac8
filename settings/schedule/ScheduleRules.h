#pragma once

// Decisions of the schedule dialogs that need no window: template checks, slot texts, the
// number edits of the alarm actions and copying a camera's schedule to others (a saved schedule
// reaches the engine through live::PushRecordSchedule / PushAlarmSchedule). GUI thread (they use
// the settings database).
//
//   if (FirstBadSlot(rec) >= 0) refuse;
//   CopySchedules(CopyKind::Alarm, source, targets, {true, false, true}, push);

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/schedule/ScheduleModel.h"

// Index of the first slot in use whose stop is not later than its start, -1 when every slot in
// use is sound. Slots not in use are not checked; slots may overlap.
int FirstBadSlot(const TemplateRecord& rec);

// "08:00:00-17:30:00" for a slot in use, "00:00:00-00:00:00" otherwise.
QString SlotText(const TemplateSlot& slot);

// The number edits of the alarm actions and the motion interval.
enum class AlarmEdit { ImageCount, PostRecord, PreRecord, MotionGap };
// Text after a change: a non-empty count or post-record that reads 0 or less becomes "1", a
// count above 5 becomes "5", a negative pre-record "0"; otherwise the text as typed.
QString FixAlarmEditText(AlarmEdit edit, const QString& text);
// Value that a save stores: an empty or unreadable text stores the value the dialog shows for it
// (1 image, 30 s post record, 0 s pre record, 5 s interval).
int AlarmEditValue(AlarmEdit edit, const QString& text);
// Text that the dialog shows for a stored value (0 shows the default).
QString AlarmEditShown(AlarmEdit edit, int stored);

// Copying one camera's schedule settings to others.
enum class CopyKind { Record = 1, Alarm = 2 };
struct CopyOptions {
    bool enable = false;  // recordenable / alarmenable
    bool action = false;  // alarm actions (alarm only)
    bool motion = false;  // motion area, level and interval (alarm only)
};
// Called once per target after its rows are written, with the target's enable flag as stored.
using SchedulePushFn = std::function<void(int cameraId, int enable)>;
// Copies the source's week schedule (always) and the chosen settings to every target, then
// pushes each target. 0, or -1 when a statement failed (targets before it stay copied).
int CopySchedules(CopyKind kind, int sourceId, const std::vector<int>& targets, const CopyOptions& options,
                  const SchedulePushFn& push);

// Writes the template (type, tindex) with these slots. newName null keeps the stored name;
// otherwise it becomes the template's name. Inserts the row when there is none. 0 / -1.
int SaveTemplateSlots(int type, int tindex, const TemplateSlot spans[4], const QString* newName);
// Writes only the name of (type, tindex); a template without a row is inserted with no slot in use.
int SaveTemplateName(int type, int tindex, const QString& name);
// The names the dialogs show for the templates of one type, by tindex: the stored name, else the
// template's default name (also when its row cannot be read).
QStringList TemplateNames(int type);
