/*
 * Holds the rules behind the schedule dialogs: slot checks and slot text, limits and defaults for
 * the alarm number fields, copying one camera's settings to others, and saving template slots and
 * names. CopySchedules reads the source camera, its alarm row and its weekday rows once. For each
 * target it then writes the chosen columns and the weekday rows, and calls the push callback. It
 * returns -1 at the first failed write and does not undo earlier targets. Template saves first
 * look the record up by type and tindex, then update it if found or insert it if not.
 */
#include "settings/schedule/ScheduleRules.h"

#include <cstring>
#include <memory>

#include "core/db/Db.h"

int FirstBadSlot(const TemplateRecord& rec) {
    for (int i = 0; i < 4; ++i) {
        const TemplateSlot& s = rec.slot[i];
        if (s.enable == 0)
            continue;
        // Times become seconds since midnight, e.g. 08:30:00 is (8*60+30)*60 = 30600. A stop equal
        // to or before the start is bad, so zero-length and overnight spans are rejected.
        const int start = (s.hourbegin * 60 + s.minubegin) * 60 + s.secondbegin;
        const int stop = (s.hourend * 60 + s.minuend) * 60 + s.secondend;
        if (stop <= start)
            return i;
    }
    return -1;
}

QString SlotText(const TemplateSlot& s) {
    if (s.enable == 0)
        return QStringLiteral("00:00:00-00:00:00");
    return QString::asprintf("%02d:%02d:%02d-%02d:%02d:%02d", s.hourbegin, s.minubegin, s.secondbegin,
                             s.hourend, s.minuend, s.secondend);
}

namespace {

// The value used when a field does not parse (AlarmEditValue) or is stored as 0 (AlarmEditShown).
int DefaultOf(AlarmEdit edit) {
    switch (edit) {
        case AlarmEdit::ImageCount:
            return 1;
        case AlarmEdit::PostRecord:
            return 30;
        case AlarmEdit::PreRecord:
            return 0;
        case AlarmEdit::MotionGap:
            return 5;
    }
    return 0;
}

// Upper bounds applied by FixAlarmEditText; lower bounds are handled there, not here.
int MaxOf(AlarmEdit edit) {
    switch (edit) {
        case AlarmEdit::ImageCount:
            return 5;
        case AlarmEdit::PostRecord:
            return 1800;
        case AlarmEdit::PreRecord:
            return 9;
        case AlarmEdit::MotionGap:
            return 999;
    }
    return 0;
}

}  // namespace

// Empty or non-numeric text comes back unchanged. Numbers are clamped: an image count of 0 becomes
// "1", a post-record of 5000 becomes "1800", and a pre-record of -3 becomes "0". The <=0 check
// runs first, so image count and post-record never become 0.
QString FixAlarmEditText(AlarmEdit edit, const QString& text) {
    if (text.isEmpty())
        return text;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        return text;
    if ((edit == AlarmEdit::ImageCount || edit == AlarmEdit::PostRecord) && v <= 0)
        return QStringLiteral("1");
    if (v > MaxOf(edit))
        return QString::number(MaxOf(edit));
    if (v < 0)
        return QStringLiteral("0");
    return text;
}

// Text that does not parse yields the field default, so an empty post-record field saves as 30. A
// parsed value comes back without clamping.
int AlarmEditValue(AlarmEdit edit, const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        return DefaultOf(edit);
    return v;
}

// A stored 0 shows as the default: a pre-record of 0 shows 0, but a stored image count of 0 shows
// 1.
QString AlarmEditShown(AlarmEdit edit, int stored) {
    return QString::number(stored == 0 ? DefaultOf(edit) : stored);
}

namespace {

// Copies the source's weekday rows onto the target: same week, same templet id. A weekday the
// source has no row for keeps the target's row.
int CopyWeekRows(CopyKind kind, const ScheduleRecord* rows, int count, int target) {
    const bool record = kind == CopyKind::Record;
    for (int i = 0; i < count; ++i) {
        ScheduleRecord r{};
        r.cameraid = target;
        r.week = rows[i].week;
        r.templet = rows[i].templet;
        int found = 0;
        // The lookup reports through found whether the target already has a row for that weekday.
        // A found row is updated, a missing one is inserted.
        if ((record ? DbGetRecordScheduleId(&r, &found) : DbGetAlarmScheduleId(&r, &found)) < 0)
            return -1;
        const int insert = found ? 0 : 1;
        if ((record ? DbSaveRecordSchedule(&r, insert) : DbSaveAlarmSchedule(&r, insert)) != 0)
            return -1;
    }
    return 0;
}

}  // namespace

int CopySchedules(CopyKind kind, int sourceId, const std::vector<int>& targets, const CopyOptions& options,
                  const SchedulePushFn& push) {
    const bool record = kind == CopyKind::Record;
    CameraRecord source{};
    if (DbGetCameraById(sourceId, &source) != 0)
        return -1;
    AlarmRecord alarm{};
    alarm.cameraid = sourceId;
    // Record copies never read the alarm row. For alarm copies only a negative return aborts; any
    // other result goes on with the record as the call left it.
    if (!record && DbGetAlarmByCameraId(&alarm) < 0)
        return -1;
    ScheduleRecord* rows = nullptr;
    int count = 0;
    const int rc =
        record ? DbGetRecordSchedules(sourceId, &rows, &count) : DbGetAlarmSchedules(sourceId, &rows, &count);
    if (rc < 0)
        return -1;
    // A positive result counts as no rows: nothing is owned and count is forced to 0. Targets then
    // keep their weekday rows while the other chosen columns are still copied.
    std::unique_ptr<ScheduleRecord[]> owned(rc == 0 ? rows : nullptr);
    if (rc != 0)
        count = 0;

    for (const int target : targets) {
        // The source is skipped even if it is in the target list.
        if (target == sourceId)
            continue;
        if (options.enable) {
            const int v = record ? source.recordenable : source.alarmenable;
            if ((record ? DbSetCameraRecordEnable(target, v) : DbSetCameraAlarmEnable(target, v)) != 0)
                return -1;
        }
        if (!record && options.action) {
            AlarmRecord a{};
            a.cameraid = target;
            a.enableimage = alarm.enableimage;
            a.imagenum = alarm.imagenum;
            a.enablevideo = alarm.enablevideo;
            a.videoduration = alarm.videoduration;
            a.videopresave = alarm.videopresave;
            a.enableaudio = alarm.enableaudio;
            a.soundtype = alarm.soundtype;
            if (SaveAlarmActions(&a) != 0)
                return -1;
        }
        if (!record && options.motion) {
            AlarmRecord m{};
            m.cameraid = target;
            m.motiongap = alarm.motiongap;
            m.level = alarm.level;
            std::memcpy(m.block, alarm.block, sizeof m.block);
            // Forces a terminator right after the kMotionCells grid cells of the copied block.
            m.block[kMotionCells] = '\0';
            if (SaveAlarmMotion(&m) != 0)
                return -1;
        }
        if (CopyWeekRows(kind, rows, count, target) != 0)
            return -1;
        CameraRecord t{};
        // The pushed value is read back from the target, so without the enable option the target
        // keeps and pushes its own flag. A failed read skips the push without failing the copy.
        if (DbGetCameraById(target, &t) == 0 && push)
            push(target, record ? t.recordenable : t.alarmenable);
    }
    return 0;
}

namespace {

// Keeps at most size-1 bytes so a terminator always fits. Each pass drops one byte, then any
// trailing continuation bytes (10xxxxxx), then one more byte if it has the high bit set. E.g. with
// size 4, "aé€" (1+2+3 bytes) becomes "aé". memset first so all unused bytes are zero.
void CopyName(const QString& name, char* out, std::size_t size) {
    QByteArray utf8 = name.toUtf8();
    // Cut on a character boundary.
    while (static_cast<std::size_t>(utf8.size()) >= size) {
        utf8.chop(1);
        while (!utf8.isEmpty() && (static_cast<unsigned char>(utf8.back()) & 0xC0) == 0x80)
            utf8.chop(1);
        if (!utf8.isEmpty() && (static_cast<unsigned char>(utf8.back()) & 0x80) != 0)
            utf8.chop(1);
    }
    std::memset(out, 0, size);
    std::memcpy(out, utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace

// rc 0 means the template was found, so it is updated; a positive rc inserts it. Without a new
// name, a found template keeps its stored comment and a new one gets an empty comment.
int SaveTemplateSlots(int type, int tindex, const TemplateSlot spans[4], const QString* newName) {
    TemplateRecord stored{};
    stored.type = type;
    stored.tindex = tindex;
    const int rc = DbGetTemplateByIndex(&stored);
    if (rc < 0)
        return -1;
    TemplateRecord rec{};
    rec.type = type;
    rec.tindex = tindex;
    for (int i = 0; i < 4; ++i)
        rec.slot[i] = spans[i];
    if (newName != nullptr)
        CopyName(*newName, rec.comment, sizeof rec.comment);
    else if (rc == 0)
        std::memcpy(rec.comment, stored.comment, sizeof rec.comment);
    return DbSaveTemplate(&rec, rc == 0 ? 0 : 1);
}

int SaveTemplateName(int type, int tindex, const QString& name) {
    TemplateRecord rec{};
    rec.type = type;
    rec.tindex = tindex;
    const int rc = DbGetTemplateByIndex(&rec);
    if (rc < 0)
        return -1;
    // With no stored template, the record is reset, so only type, tindex and the name are saved
    // and all slots stay disabled.
    if (rc != 0) {
        rec = TemplateRecord{};
        rec.type = type;
        rec.tindex = tindex;
    }
    CopyName(name, rec.comment, sizeof rec.comment);
    return DbSaveTemplate(&rec, rc == 0 ? 0 : 1);
}

QStringList TemplateNames(int type) {
    QStringList names;
    for (int t = 0; t < kTemplatesPerType; ++t) {
        TemplateRecord rec{};
        rec.type = type;
        rec.tindex = t;
        // A missing template or a failed read gets a zeroed record, so its display name is the
        // default for its index; tindex is set again after the reset.
        if (DbGetTemplateByIndex(&rec) != 0) {
            rec = TemplateRecord{};
        }
        rec.tindex = t;
        names << TemplateDisplayName(rec);
    }
    return names;
}
