/*
 * Stores the log, the map with its camera icons, and the camera rounds. Each round's per-slot
 * duration and camera arrays are kept as comma lists in text columns. ReadRound and
 * DbGetRoundsWithCamera share FillRound, which parses both lists. DbSaveRound writes them with
 * FormatList, cutting both at the first camera id that is not positive so the two lists stay
 * aligned. Log ranges compare date and time joined as text, and deleting the map removes all icons
 * with it in one transaction.
 */
#include <cstring>
#include <string>

#include "core/db/Db.h"

namespace {

// "1,2,3," -> {1,2,3}; at most 32 entries, the rest of out stays 0.
void ParseList(const char* text, int* out) {
    // Example: "1,2,3," fills out[0] to out[2] with 1, 2 and 3; after the last comma p points at
    // the terminator and the loop ends. Slots not reached are left as they were, so callers hand
    // in zeroed records.
    int n = 0;
    const char* p = text;
    while (*p != '\0' && n < 32) {
        out[n++] = DbParseInt(p);
        const char* comma = std::strchr(p, ',');
        if (comma == nullptr)
            break;
        p = comma + 1;
    }
}

// Entries up to the first camera id of 0 or less, each followed by ","; below 128 characters.
std::string FormatList(const int* values, const int* cameras) {
    std::string out;
    // Example: values {5,10,15} with cameras {3,7,0} give "5,10,", because the third slot is cut
    // by its camera id 0. An item that would bring the text to 128 characters ends the list, so
    // the result is at most 127 characters.
    for (int i = 0; i < 32 && cameras[i] > 0; ++i) {
        const std::string item = std::to_string(values[i]) + ",";
        if (out.size() + item.size() >= 128)
            break;
        out += item;
    }
    return out;
}

void FillRound(const CDbQuery& q, RoundRecord& r) {
    r.id = q.Int(0);
    r.enable = q.Int(1);
    r.viewnum = q.Int(2);
    r.viewindex = q.Int(3);
    char text[512] = {};
    q.Text(4, text, sizeof(text));
    ParseList(text, r.duration);
    // Cleared between the two columns so the second read starts from an empty buffer.
    std::memset(text, 0, sizeof(text));
    q.Text(5, text, sizeof(text));
    ParseList(text, r.camera);
}

// The trailing space lets a WHERE clause be appended directly.
constexpr const char* kRoundColumns = "SELECT id, enable, viewnum, viewindex, duration, camera FROM round ";

int ReadRound(const char* where, SqlValues values, RoundRecord* out) {
    if (out == nullptr)
        return -1;
    const std::string sql = std::string(kRoundColumns) + where;
    return DbReadRow(sql.c_str(), values, [out](const CDbQuery& q) {
        // Zeroing first supplies the cleared arrays that ParseList relies on.
        std::memset(out, 0, sizeof(*out));
        FillRound(q, *out);
    });
}

}  // namespace

// ---- log -----------------------------------------------------------------------------------

int DbInsertLog(const LogRecord* rec) {
    if (rec == nullptr)
        return -1;
    return DbWrite("INSERT INTO log(type, date, time, event, object, detail, user) VALUES(?,?,?,?,?,?,?)",
                   {rec->type, rec->date, rec->time, rec->event, rec->object, rec->detail, rec->user});
}

int DbCountLogs(int type, const char* from, const char* to, int* count) {
    if (from == nullptr || to == nullptr)
        return -1;
    // Date and time are joined and compared as text, inclusive at both ends, so from and to must
    // be written in the same form as the stored date, one space and the time.
    return DbReadInt("SELECT count(*) FROM log WHERE type=? AND date || ' ' || time BETWEEN ? AND ?",
                     {type, from, to}, count);
}

int DbGetLogs(LogRecord** out, int* count, int type, const char* from, const char* to) {
    if (from == nullptr || to == nullptr)
        return -1;
    // Count and rows use the same filter inside one DbListQuery turn. Rows come newest first, with
    // id breaking ties between equal timestamps.
    return DbListQuery("SELECT count(*) FROM log WHERE type=? AND date || ' ' || time BETWEEN ? AND ?",
                       "SELECT id, type, date, time, event, object, detail, user FROM log WHERE type=? AND "
                       "date || ' ' || time BETWEEN ? AND ? ORDER BY date || ' ' || time DESC, id DESC",
                       {type, from, to}, out, count, [](const CDbQuery& q, LogRecord& r) {
                           r.id = q.Int(0);
                           r.type = q.Int(1);
                           q.Text(2, r.date, sizeof(r.date));
                           q.Text(3, r.time, sizeof(r.time));
                           r.event = q.Int(4);
                           r.object = q.Int(5);
                           q.Text(6, r.detail, sizeof(r.detail));
                           q.Text(7, r.user, sizeof(r.user));
                       });
}

int DbDeleteLogById(int id) {
    return DbWrite("DELETE FROM log WHERE id=?", {id});
}

int DbPurgeLog(int type, const char* date) {
    if (date == nullptr)
        return -1;
    // Removes only strictly earlier dates, again compared as text, so rows dated exactly date
    // stay.
    return DbWrite("DELETE FROM log WHERE type=? AND date < ?", {type, date});
}

// ---- map and mapcamera ---------------------------------------------------------------------

int DbGetMap(MapRecord* out) {
    if (out == nullptr)
        return -1;
    // Only the map with the lowest id is read.
    return DbReadRow("SELECT id, name, path, bkpath FROM map ORDER BY id LIMIT 1", {},
                     [out](const CDbQuery& q) {
                         std::memset(out, 0, sizeof(*out));
                         out->id = q.Int(0);
                         q.Text(1, out->name, sizeof(out->name));
                         q.Text(2, out->path, sizeof(out->path));
                         q.Text(3, out->bkpath, sizeof(out->bkpath));
                     });
}

int DbSaveMap(MapRecord* rec, int insert) {
    if (rec == nullptr)
        return -1;
    // With insert == 1 the new id is written back into rec->id; otherwise rec->id chooses the row
    // to update.
    return DbSaveRow(insert, "INSERT INTO map(name, path, bkpath) VALUES(?,?,?)",
                     {rec->name, rec->path, rec->bkpath},
                     "UPDATE map SET name=?, path=?, bkpath=? WHERE id=?",
                     {rec->name, rec->path, rec->bkpath, rec->id}, &rec->id);
}

int DbDeleteMap(int id) {
    // The icons belong to the one map (their mapid is always written as 0): they go with it, in
    // the same transaction, so a failure keeps both.
    CDbConnection db;
    if (!db.IsOpen() || db.Begin() != 0)
        return -1;
    // An early return leaves the transaction open, and the connection's destructor rolls it back,
    // so neither table changes.
    if (db.Execute("DELETE FROM map WHERE id=?", {id}) != 0 || db.Execute("DELETE FROM mapcamera") != 0)
        return -1;
    return db.Commit();
}

int DbDeleteMapCamerasByCameraId(int cameraId) {
    return DbWrite("DELETE FROM mapcamera WHERE cameraid=?", {cameraId});
}

int DbCountMapCameras(int* count) {
    return DbReadInt("SELECT count(*) FROM mapcamera", {}, count);
}

int DbGetMapCameras(MapCameraRecord** out, int* count) {
    return DbListQuery("SELECT count(*) FROM mapcamera",
                       "SELECT id, mapid, cameraid, xpos, ypos, name FROM mapcamera ORDER BY id", {}, out,
                       count, [](const CDbQuery& q, MapCameraRecord& r) {
                           r.id = q.Int(0);
                           r.mapid = q.Int(1);
                           r.cameraid = q.Int(2);
                           r.xpos = q.Int(3);
                           r.ypos = q.Int(4);
                           q.Text(5, r.name, sizeof(r.name));
                       });
}

int DbSaveMapCamera(MapCameraRecord* rec, int insert) {
    if (rec == nullptr)
        return -1;
    return DbSaveRow(insert, "INSERT INTO mapcamera(mapid, cameraid, xpos, ypos, name) VALUES(?,?,?,?,?)",
                     {rec->mapid, rec->cameraid, rec->xpos, rec->ypos, rec->name},
                     "UPDATE mapcamera SET mapid=?, cameraid=?, xpos=?, ypos=?, name=? WHERE id=?",
                     {rec->mapid, rec->cameraid, rec->xpos, rec->ypos, rec->name, rec->id}, &rec->id);
}

// ---- round ---------------------------------------------------------------------------------

int DbGetRoundById(int id, RoundRecord* out) {
    return ReadRound("WHERE id=?", {id}, out);
}

int DbGetRound(int viewnum, int viewindex, RoundRecord* out) {
    return ReadRound("WHERE viewnum=? AND viewindex=? ORDER BY id LIMIT 1", {viewnum, viewindex}, out);
}

int DbCountRoundsWithCamera(int cameraId, int* count) {
    // Example for camera 7 in "3,7,12,": head "7," matches a list that starts with it, and middle
    // ",7," matches it further in. "17," matches neither, so camera 17 is not counted for 7. The
    // numbered parameters ?1 and ?2 let each string be bound once.
    const std::string head = std::to_string(cameraId) + ",";
    const std::string middle = "," + head;
    return DbReadInt(
        "SELECT count(*) FROM round WHERE substr(camera, 1, length(?1)) = ?1 OR instr(camera, ?2) > 0",
        {head, middle}, count);
}

int DbGetRoundsWithCamera(int cameraId, RoundRecord** out, int* count) {
    const std::string head = std::to_string(cameraId) + ",";
    const std::string middle = "," + head;
    return DbListQuery(
        "SELECT count(*) FROM round WHERE substr(camera, 1, length(?1)) = ?1 OR instr(camera, ?2) > 0",
        "SELECT id, enable, viewnum, viewindex, duration, camera FROM round WHERE "
        "substr(camera, 1, length(?1)) = ?1 OR instr(camera, ?2) > 0 ORDER BY id",
        {head, middle}, out, count, FillRound);
}

int DbSaveRound(RoundRecord* rec, int insert) {
    if (rec == nullptr)
        return -1;
    // The camera array serves as both the values and the stop list, so the camera list and the
    // duration list end at the same slot.
    const std::string cameras = FormatList(rec->camera, rec->camera);
    const std::string durations = FormatList(rec->duration, rec->camera);
    // The update leaves viewnum and viewindex as they are; DbSetRoundPosition changes those.
    return DbSaveRow(insert,
                     "INSERT INTO round(enable, viewnum, viewindex, duration, camera) VALUES(?,?,?,?,?)",
                     {rec->enable, rec->viewnum, rec->viewindex, durations, cameras},
                     "UPDATE round SET enable=?, duration=?, camera=? WHERE id=?",
                     {rec->enable, durations, cameras, rec->id}, &rec->id);
}

int DbSetRoundEnable(int id, int enable) {
    return DbWrite("UPDATE round SET enable=? WHERE id=?", {enable, id});
}

int DbSetRoundPosition(int id, int viewnum, int viewindex) {
    return DbWrite("UPDATE round SET viewnum=?, viewindex=? WHERE id=?", {viewnum, viewindex, id});
}
