/*
 * Reads and writes the schedule database: templates of four time slots each, keyed by type and
 * index; the per-camera weekly schedule tables that point at templates; and each camera's alarm
 * row. Simple reads and writes go through the Db helpers, while statements that bind the 28 slot
 * values run on a raw SQLite handle. The week save uses one connection and one transaction, so a
 * week's templates and schedule rows are stored together or not at all. Motion blocks are
 * converted between the stored column-major string and a row-major grid.
 */
#include "core/schedule/ScheduleModel.h"

#include <cstring>
#include <string>

#include "core/db/Db.h"
#include "core/lang/Language.h"

namespace {

// Slot columns in the order of TemplateSlot, for slot digit d.
std::string SlotColumns(int d) {
    // Slot column names begin with a digit, so each is double-quoted; d = 2 gives "2enable",
    // "2hourbegin" and five more names.
    const std::string p = "\"" + std::to_string(d);
    return p + "enable\", " + p + "hourbegin\", " + p + "hourend\", " + p + "minubegin\", " + p +
           "minuend\", " + p + "secondbegin\", " + p + "secondend\"";
}

// All 28 slot columns with slot 1 first, the order that FillSlots and ExecWithSlots rely on.
std::string AllSlotColumns() {
    std::string s;
    for (int d = 1; d <= 4; ++d)
        s += (d > 1 ? ", " : "") + SlotColumns(d);
    return s;
}

void FillSlots(const CDbQuery& q, int first, TemplateRecord* rec) {
    for (int i = 0; i < 4; ++i) {
        TemplateSlot& s = rec->slot[i];
        // Seven columns per slot, counted from first: with first = 1, slot 3 reads columns 15 to
        // 21.
        const int c = first + i * 7;
        s.enable = q.Int(c);
        s.hourbegin = q.Int(c + 1);
        s.hourend = q.Int(c + 2);
        s.minubegin = q.Int(c + 3);
        s.minuend = q.Int(c + 4);
        s.secondbegin = q.Int(c + 5);
        s.secondend = q.Int(c + 6);
    }
}

// Binds the 28 slot values after the given leading values; SQLite's API needs a flat list, so
// the statement is run through the raw handle.
int ExecWithSlots(CDbConnection& db, const std::string& sql, const TemplateRecord* rec, SqlValues head,
                  SqlValues tail) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return -1;
    }
    // Placeholders are numbered from 1 in bind order, so the SQL must hold exactly head, then 28,
    // then tail placeholders, in that sequence.
    int index = 1;
    auto bind = [&](const SqlValue& v) {
        if (v.kind == SqlValue::Kind::Int) {
            sqlite3_bind_int64(stmt, index++, v.i);
        } else if (v.kind == SqlValue::Kind::Text) {
            // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the
            // statement.
            sqlite3_bind_text(stmt, index++, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(stmt, index++);
        }
    };
    for (const SqlValue& v : head)
        bind(v);
    for (const TemplateSlot& s : rec->slot) {
        for (const int v :
             {s.enable, s.hourbegin, s.hourend, s.minubegin, s.minuend, s.secondbegin, s.secondend}) {
            bind(SqlValue(v));
        }
    }
    for (const SqlValue& v : tail)
        bind(v);
    // A single step, since these are write statements; only SQLITE_DONE counts as success.
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? 0 : -1;
}

// Placeholders(3) gives "?,?,?".
std::string Placeholders(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += i ? ",?" : "?";
    return s;
}

int FindRowId(const char* sql, SqlValues values, int* id, int* found) {
    if (found == nullptr)
        return -1;
    *found = 0;
    return DbReadRow(sql, values, [&](const CDbQuery& q) {
        // Only an id above 0 counts as found; otherwise *id keeps the value it had.
        if (q.Int(0) > 0) {
            *id = q.Int(0);
            *found = 1;
        }
    });
}

void FillSchedule(const CDbQuery& q, ScheduleRecord& r) {
    r.id = q.Int(0);
    r.week = q.Int(1);
    r.templet = q.Int(2);
}

int GetSchedules(const char* table, const char* order, int cameraId, ScheduleRecord** rows, int* count) {
    const std::string countSql = std::string("SELECT count(*) FROM ") + table + " WHERE cameraid=?";
    const std::string rowSql =
        std::string("SELECT id, week, templet FROM ") + table + " WHERE cameraid=? ORDER BY " + order;
    const int rc = DbListQuery(countSql.c_str(), rowSql.c_str(), {cameraId}, rows, count, FillSchedule);
    // The row query does not select cameraid, so on success it is filled in from the argument.
    if (rc == 0) {
        for (int i = 0; i < *count; ++i)
            (*rows)[i].cameraid = cameraId;
    }
    return rc;
}

int CountSchedules(const char* table, int cameraId, int* count) {
    const std::string sql = std::string("SELECT count(*) FROM ") + table + " WHERE cameraid=?";
    return DbReadInt(sql.c_str(), {cameraId}, count);
}

int FindScheduleId(const char* table, ScheduleRecord* rec, int* found) {
    if (rec == nullptr)
        return -1;
    const std::string sql =
        std::string("SELECT id FROM ") + table + " WHERE cameraid=? AND week=? ORDER BY id";
    return FindRowId(sql.c_str(), {rec->cameraid, rec->week}, &rec->id, found);
}

int SaveSchedule(const char* table, const ScheduleRecord* rec, int insert) {
    if (rec == nullptr)
        return -1;
    const std::string sql =
        insert == 1 ? std::string("INSERT INTO ") + table + "(cameraid, week, templet) VALUES(?,?,?)"
                    : std::string("UPDATE ") + table + " SET templet=? WHERE cameraid=? AND week=?";
    // insert == 1 inserts; any other value updates the rows that match camera and week. Each
    // statement binds its values in its own placeholder order.
    return insert == 1 ? DbWrite(sql.c_str(), {rec->cameraid, rec->week, rec->templet})
                       : DbWrite(sql.c_str(), {rec->templet, rec->cameraid, rec->week});
}

// Inserts a template without comment on db; its id goes into rec.
int InsertTemplate(CDbConnection& db, TemplateRecord* rec) {
    const std::string sql =
        "INSERT INTO templet(type, tindex, " + AllSlotColumns() + ") VALUES(" + Placeholders(30) + ")";
    if (ExecWithSlots(db, sql, rec, {rec->type, rec->tindex}, {}) != 0)
        return -1;
    rec->id = db.LastInsertId();
    return 0;
}

int ReadTemplate(const CDbConnection& db, TemplateRecord* rec) {
    CDbQuery q;
    const std::string sql =
        "SELECT id, " + AllSlotColumns() + ", comment FROM templet WHERE type=? AND tindex=?";
    const int rc = q.Run(db, sql.c_str(), {rec->type, rec->tindex});
    if (rc == 0) {
        rec->id = q.Int(0);
        FillSlots(q, 1, rec);
        rec->comment[0] = '\0';
        // Column 29 follows id and the 28 slots. The comment is cleared first, so it stays empty
        // when Text writes nothing.
        q.Text(29, rec->comment, sizeof(rec->comment));
    }
    return rc;
}

}  // namespace

// ---- templet ---------------------------------------------------------------------------------

int DbGetTemplateById(TemplateRecord* rec) {
    if (rec == nullptr)
        return -1;
    // Slots start at column 3 here, after id, type and tindex; the comment is not read and keeps
    // whatever rec held.
    const std::string sql = "SELECT id, type, tindex, " + AllSlotColumns() + " FROM templet WHERE id=?";
    return DbReadRow(sql.c_str(), {rec->id}, [rec](const CDbQuery& q) {
        rec->type = q.Int(1);
        rec->tindex = q.Int(2);
        FillSlots(q, 3, rec);
    });
}

int DbGetTemplateByIndex(TemplateRecord* rec) {
    if (rec == nullptr)
        return -1;
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    return ReadTemplate(db, rec);
}

int DbGetTemplateId(TemplateRecord* rec, int* found) {
    if (rec == nullptr)
        return -1;
    return FindRowId("SELECT id FROM templet WHERE type=? AND tindex=? ORDER BY id", {rec->type, rec->tindex},
                     &rec->id, found);
}

int DbInsertTemplate(TemplateRecord* rec) {
    if (rec == nullptr)
        return -1;
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    return InsertTemplate(db, rec);
}

int DbSaveTemplate(TemplateRecord* rec, int insert) {
    if (rec == nullptr)
        return -1;
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    if (insert == 1) {
        // 31 placeholders: type, tindex, the 28 slots and the comment.
        const std::string sql = "INSERT INTO templet(type, tindex, " + AllSlotColumns() +
                                ", comment) VALUES(" + Placeholders(31) + ")";
        if (ExecWithSlots(db, sql, rec, {rec->type, rec->tindex}, {rec->comment}) != 0)
            return -1;
        rec->id = db.LastInsertId();
        return 0;
    }
    // Builds 28 assignments of the form "<d><name>"=? in the order of AllSlotColumns; the trailing
    // ", " is closed by comment=?.
    std::string sets;
    for (int d = 1; d <= 4; ++d) {
        for (const char* c :
             {"enable", "hourbegin", "hourend", "minubegin", "minuend", "secondbegin", "secondend"}) {
            sets += "\"" + std::to_string(d) + c + "\"=?, ";
        }
    }
    // The update is keyed by type and tindex, not by id; its tail binds comment, type and tindex
    // after the 28 slots.
    const std::string sql = "UPDATE templet SET " + sets + "comment=? WHERE type=? AND tindex=?";
    return ExecWithSlots(db, sql, rec, {}, {rec->comment, rec->type, rec->tindex});
}

// ---- alarm -----------------------------------------------------------------------------------

int DbGetAlarmByCameraId(AlarmRecord* rec) {
    if (rec == nullptr)
        return -1;
    return DbReadRow(
        "SELECT id, enableimage, imagenum, enablevideo, videoduration, motiongap, block, level, "
        "enableaudio, soundtype, videopresave FROM alarm WHERE cameraid=? ORDER BY id",
        {rec->cameraid}, [rec](const CDbQuery& q) {
            rec->id = q.Int(0);
            rec->enableimage = q.Int(1);
            rec->imagenum = q.Int(2);
            rec->enablevideo = q.Int(3);
            rec->videoduration = q.Int(4);
            rec->motiongap = q.Int(5);
            rec->block[0] = '\0';
            q.Text(6, rec->block, sizeof(rec->block));
            rec->level = q.Int(7);
            rec->enableaudio = q.Int(8);
            rec->soundtype = q.Int(9);
            rec->videopresave = q.Int(10);
        });
}

int DbGetAlarmId(AlarmRecord* rec, int* found) {
    if (rec == nullptr)
        return -1;
    return FindRowId("SELECT id FROM alarm WHERE cameraid=? ORDER BY id", {rec->cameraid}, &rec->id, found);
}

int DbSaveAlarmAction(AlarmRecord* rec, int insert) {
    if (rec == nullptr)
        return -1;
    // Action and motion saves write separate columns of the same row, so each leaves the other's
    // values as they were; only the action update also rewrites cameraid.
    return DbSaveRow(
        insert,
        "INSERT INTO alarm(cameraid, enableimage, imagenum, enablevideo, videoduration, "
        "videopresave, enableaudio, soundtype) VALUES(?,?,?,?,?,?,?,?)",
        {rec->cameraid, rec->enableimage, rec->imagenum, rec->enablevideo, rec->videoduration,
         rec->videopresave, rec->enableaudio, rec->soundtype},
        "UPDATE alarm SET cameraid=?, enableimage=?, imagenum=?, enablevideo=?, videoduration=?, "
        "videopresave=?, enableaudio=?, soundtype=? WHERE id=?",
        {rec->cameraid, rec->enableimage, rec->imagenum, rec->enablevideo, rec->videoduration,
         rec->videopresave, rec->enableaudio, rec->soundtype, rec->id},
        &rec->id);
}

int DbSaveAlarmMotion(AlarmRecord* rec, int insert) {
    if (rec == nullptr)
        return -1;
    // strnlen stops at kMotionCells, so a block that fills those bytes without a terminator is not
    // read past its end.
    const std::string block(rec->block, strnlen(rec->block, kMotionCells));
    return DbSaveRow(insert, "INSERT INTO alarm(cameraid, motiongap, block, level) VALUES(?,?,?,?)",
                     {rec->cameraid, rec->motiongap, block, rec->level},
                     "UPDATE alarm SET motiongap=?, block=?, level=? WHERE id=?",
                     {rec->motiongap, block, rec->level, rec->id}, &rec->id);
}

// ---- schedules -------------------------------------------------------------------------------

int DbCountAlarmSchedules(int cameraId, int* count) {
    return CountSchedules("alarmschedule", cameraId, count);
}

int DbGetAlarmSchedules(int cameraId, ScheduleRecord** rows, int* count) {
    return GetSchedules("alarmschedule", "id", cameraId, rows, count);
}

int DbGetAlarmScheduleId(ScheduleRecord* rec, int* found) {
    return FindScheduleId("alarmschedule", rec, found);
}

int DbSaveAlarmSchedule(const ScheduleRecord* rec, int insert) {
    return SaveSchedule("alarmschedule", rec, insert);
}

int DbCountRecordSchedules(int cameraId, int* count) {
    return CountSchedules("rschedule", cameraId, count);
}

int DbGetRecordSchedules(int cameraId, ScheduleRecord** rows, int* count) {
    return GetSchedules("rschedule", "id", cameraId, rows, count);
}

int DbGetRecordSchedulesByWeek(int cameraId, ScheduleRecord** rows, int* count) {
    // Ordered by week first, then id, instead of by id alone.
    return GetSchedules("rschedule", "week, id", cameraId, rows, count);
}

int DbGetRecordScheduleId(ScheduleRecord* rec, int* found) {
    return FindScheduleId("rschedule", rec, found);
}

int DbSaveRecordSchedule(const ScheduleRecord* rec, int insert) {
    return SaveSchedule("rschedule", rec, insert);
}

// ---- operations --------------------------------------------------------------------------------

int SaveWeekSchedule(int cameraId, int type, const int tindexByWeekday[7]) {
    if (tindexByWeekday == nullptr)
        return -1;
    // Any type other than kTemplateAlarm uses the record schedule table.
    const char* table = type == kTemplateAlarm ? "alarmschedule" : "rschedule";
    CDbConnection db;
    // One connection and one transaction for the whole week: any failed step rolls everything
    // back, so no half-saved week remains.
    if (!db.IsOpen() || db.Begin() != 0)
        return -1;
    for (int w = 0; w < 7; ++w) {
        // Zeroed, so a template inserted below for a missing index has all slot values 0 and no
        // comment.
        TemplateRecord t{};
        t.type = type;
        t.tindex = tindexByWeekday[w];
        int rc = ReadTemplate(db, &t);
        // A result of 1 is taken to mean no template with this type and index exists, and only
        // then is one inserted; any other nonzero result aborts the week.
        if (rc == 1)
            rc = InsertTemplate(db, &t);
        if (rc != 0) {
            db.Rollback();
            return -1;
        }
        CDbQuery q;
        const std::string find =
            std::string("SELECT id FROM ") + table + " WHERE cameraid=? AND week=? ORDER BY id";
        const int found = q.Run(db, find.c_str(), {cameraId, w});
        if (found < 0) {
            db.Rollback();
            return -1;
        }
        // q.Run returns 0 when a schedule row exists for this camera and day, so 0 updates it and
        // any other result inserts one. Both statements bind templet, cameraid and week in that
        // order.
        const std::string sql =
            found == 0 ? std::string("UPDATE ") + table + " SET templet=? WHERE cameraid=? AND week=?"
                       : std::string("INSERT INTO ") + table + "(templet, cameraid, week) VALUES(?,?,?)";
        if (db.Execute(sql.c_str(), {t.id, cameraId, w}) != 0) {
            db.Rollback();
            return -1;
        }
    }
    return db.Commit() == 0 ? 0 : -1;
}

int LoadWeekSchedule(int cameraId, int type, int tindexByWeekday[7]) {
    if (tindexByWeekday == nullptr)
        return -1;
    // Cleared first, so days without a usable row, and any failure after this point, leave 0.
    for (int w = 0; w < 7; ++w)
        tindexByWeekday[w] = 0;
    const char* sql = type == kTemplateAlarm
                          ? "SELECT s.week, t.tindex FROM alarmschedule s JOIN templet t ON t.id = s.templet "
                            "WHERE s.cameraid=? ORDER BY s.id"
                          : "SELECT s.week, t.tindex FROM rschedule s JOIN templet t ON t.id = s.templet "
                            "WHERE s.cameraid=? ORDER BY s.id";
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    CDbQuery q;
    int rc = q.Run(db, sql, {cameraId});
    while (rc == 0) {
        const int w = q.Int(0);
        const int tindex = q.Int(1);
        // Rows come in id order, so of several rows for one day the last one wins. Weekdays
        // outside 0..6 and indexes outside kTemplatesPerType are skipped.
        if (w >= 0 && w < 7 && tindex >= 0 && tindex < kTemplatesPerType)
            tindexByWeekday[w] = tindex;
        rc = q.Next();
    }
    // The loop ends when Run or Next returns nonzero; only a negative value counts as an error.
    return rc < 0 ? -1 : 0;
}

namespace {

// Updates the camera's alarm row with save, or inserts one when it has none yet.
int SaveAlarmRow(const AlarmRecord* rec, int (*save)(AlarmRecord*, int)) {
    if (rec == nullptr)
        return -1;
    // Works on a copy, so the id lookup does not change the caller's record.
    AlarmRecord r = *rec;
    int found = 0;
    if (DbGetAlarmId(&r, &found) < 0)
        return -1;
    // An existing row is updated (insert = 0); otherwise a new one is inserted.
    return save(&r, found ? 0 : 1);
}

}  // namespace

int SaveAlarmActions(const AlarmRecord* rec) {
    return SaveAlarmRow(rec, DbSaveAlarmAction);
}

int SaveAlarmMotion(const AlarmRecord* rec) {
    return SaveAlarmRow(rec, DbSaveAlarmMotion);
}

QString TemplateDisplayName(const TemplateRecord& rec) {
    // strnlen bounds the read by the array size, so an unterminated comment is read only within
    // the array.
    const QString comment =
        QString::fromUtf8(rec.comment, static_cast<int>(strnlen(rec.comment, sizeof(rec.comment))));
    if (!comment.isEmpty())
        return comment;
    if (rec.tindex == 0)
        return GetPromptText(900019, "Null Template");
    if (rec.tindex == 1)
        return GetPromptText(900020, "Full Day");
    // A non-empty comment wins. Otherwise indexes 0 and 1 have fixed names and higher indexes are
    // numbered from 1, so tindex 3 shows as "Template2" in the English fallback.
    return GetPromptText(900021, "Template") + QString::number(rec.tindex - 1);
}

const char* AlarmSoundFile(int soundtype) {
    // 0 selects the first file; every other value, negative ones included, selects the second.
    return soundtype == 0 ? "AlarmAudio1.wav" : "AlarmAudio2.wav";
}

void MotionBlockToGrid(const char* block, char grid[kMotionCells]) {
    if (block == nullptr || grid == nullptr)
        return;
    const std::size_t len = strnlen(block, kMotionCells);
    for (int c = 0; c < kMotionColumns; ++c) {
        for (int r = 0; r < kMotionRows; ++r) {
            // The block is column-major and the grid row-major: the cell at row r, column c is
            // block[c * kMotionRows + r] and grid[r * kMotionColumns + c].
            const std::size_t i = static_cast<std::size_t>(c * kMotionRows + r);
            // A short block stops the copy at its end and leaves later grid cells untouched;
            // characters are copied as they are.
            if (i >= len)
                return;
            grid[r * kMotionColumns + c] = block[i];
        }
    }
}

void MotionGridToBlock(const char grid[kMotionCells], char block[kMotionCells + 1]) {
    if (grid == nullptr || block == nullptr)
        return;
    for (int c = 0; c < kMotionColumns; ++c) {
        for (int r = 0; r < kMotionRows; ++r) {
            const char v = grid[r * kMotionColumns + c];
            // Anything but '1' is stored as '0', so the block holds only these two characters.
            block[c * kMotionRows + r] = v == '1' ? '1' : '0';
        }
    }
    block[kMotionCells] = '\0';
}
