/*
 * Implements the camera, device and profile functions declared in Db.h. Single statements go
 * through DbReadRow, DbReadInt, DbListQuery and DbWrite. Where several statements must succeed
 * together, a local CDbConnection runs Begin, the insert helpers and then Commit or Rollback.
 * FillCamera turns a row selected with kCameraColumns into a CameraRecord. Both writes that set a
 * password seal it first with SealPassword, so the table holds only the sealed form while records
 * hold the plain one.
 */
#include <cstring>
#include <string>

#include "core/common/SecretBox.h"
#include "core/db/Db.h"
#include "core/text/Utf8.h"

namespace {

// FillCamera reads by position, so this order must match its indexes 0 to 17; a column added here
// needs its line there too.
constexpr const char* kCameraColumns =
    "id, ip, onvifport, webport, codec, status, company, viewindex, username, password, uuid, type, "
    "streammode, alarmenable, recordenable, audio, comment, forcedecode";

void FillCamera(const CDbQuery& q, CameraRecord& r) {
    r.id = q.Int(0);
    q.Text(1, r.ip, sizeof(r.ip));
    q.Text(2, r.onvifport, sizeof(r.onvifport));
    q.Text(3, r.webport, sizeof(r.webport));
    q.Text(4, r.codec, sizeof(r.codec));
    q.Text(5, r.status, sizeof(r.status));
    q.Text(6, r.company, sizeof(r.company));
    r.viewindex = q.Int(7);
    q.Text(8, r.username, sizeof(r.username));
    // The sealed text is read into its own 512-byte buffer and opened; only the plain result is
    // cut to r.password.
    char stored[512] = {};
    q.Text(9, stored, sizeof(stored));
    Utf8CopyCut(r.password, sizeof(r.password), SecretOpen(stored));
    q.Text(10, r.uuid, sizeof(r.uuid));
    q.Text(11, r.type, sizeof(r.type));
    q.Text(12, r.streammode, sizeof(r.streammode));
    r.alarmenable = q.Int(13);
    r.recordenable = q.Int(14);
    r.audio = q.Int(15);
    q.Text(16, r.comment, sizeof(r.comment));
    r.forcedecode = q.Int(17);
}

// Sealed form of a record's password; false when a non-empty password cannot be protected.
bool SealPassword(const CameraRecord* rec, std::string* sealed) {
    // strnlen stops at the field's end, so a password that fills the whole field without a
    // terminator is read no further than the field.
    const std::string_view plain(rec->password, strnlen(rec->password, sizeof(rec->password)));
    *sealed = SecretSeal(plain);
    // An empty password passes whatever SecretSeal returned; a non-empty one fails when the seal
    // comes back empty, and both callers then write nothing.
    return plain.empty() || !sealed->empty();
}

// Runs on the caller's open connection so that DbAddCamera can use it inside its transaction.
// alarmenable, recordenable, audio and forcedecode are not inserted here; they have their own
// setters. DbInsert puts the new row id into rec->id.
int InsertCamera(CDbConnection& db, CameraRecord* rec) {
    std::string sealed;
    if (!SealPassword(rec, &sealed))
        return -1;
    return DbInsert(
        db,
        "INSERT INTO camera(onvifport, webport, codec, status, company, username, password, ip, uuid, type, "
        "streammode, comment, viewindex) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)",
        {rec->onvifport, rec->webport, rec->codec, rec->status, rec->company, rec->username, sealed, rec->ip,
         rec->uuid, rec->type, rec->streammode, rec->comment, rec->viewindex},
        &rec->id);
}

int InsertDevice(CDbConnection& db, const DeviceRecord* rec) {
    return db.Execute("INSERT INTO device(cameraid, name, comment) VALUES(?,?,?)",
                      {rec->cameraid, rec->name, rec->comment});
}

// Also runs on the caller's connection; DbAddCamera passes uselive and userecord as 1, 0 for the
// live row and as 0, 1 for the record row.
int InsertProfile(CDbConnection& db, const ProfileRecord* rec, int uselive, int userecord) {
    return db.Execute(
        "INSERT INTO profile(cameraid, protocol, rtspurl, uselive, userecord) VALUES(?,?,?,?,?)",
        {rec->cameraid, rec->protocol, rec->rtspurl, uselive, userecord});
}

int ReadProfile(ProfileRecord* record, const char* sql) {
    if (record == nullptr)
        return -1;
    // record is both input and output: the row callback clears the whole record before filling it,
    // so the camera id is saved here and put back.
    const int cameraId = record->cameraid;
    return DbReadRow(sql, {cameraId}, [&](const CDbQuery& q) {
        std::memset(record, 0, sizeof(*record));
        record->cameraid = cameraId;
        record->id = q.Int(0);
        record->rwidth = q.Int(1);
        record->rheight = q.Int(2);
        q.Text(3, record->protocol, sizeof(record->protocol));
        q.Text(4, record->rtspurl, sizeof(record->rtspurl));
        q.Text(5, record->profile, sizeof(record->profile));
        record->found = 1;
    });
}

}  // namespace

// ---- camera --------------------------------------------------------------------------------

int DbGetCameraById(int id, CameraRecord* out) {
    if (out == nullptr)
        return -1;
    // out is zeroed before the read, so a missing camera leaves an all-zero record along with
    // result 1.
    std::memset(out, 0, sizeof(*out));
    const std::string sql = std::string("SELECT ") + kCameraColumns + " FROM camera WHERE id=?";
    return DbReadRow(sql.c_str(), {id}, [out](const CDbQuery& q) { FillCamera(q, *out); });
}

int DbGetCameras(int order, CameraRecord** out, int* count) {
    // CAST makes values such as 2 and 10 sort as numbers rather than as text; id orders cameras
    // with equal viewindex. Any order other than 1 sorts by id alone.
    const std::string sql = std::string("SELECT ") + kCameraColumns + " FROM camera ORDER BY " +
                            (order == 1 ? "CAST(viewindex AS INTEGER), id" : "id");
    return DbListQuery("SELECT count(*) FROM camera", sql.c_str(), {}, out, count, FillCamera);
}

int DbCountCameras(int* count) {
    return DbReadInt("SELECT count(*) FROM camera", {}, count);
}

int DbGetMaxCameraId() {
    int id = -1;
    // An empty table yields no row, so the result is -1, the same as a failure.
    return DbReadInt("SELECT id FROM camera ORDER BY id DESC LIMIT 1", {}, &id) == 0 ? id : -1;
}

int DbFindCameraByIpPort(const char* ip, const char* onvifport, int* id) {
    if (ip == nullptr || onvifport == nullptr)
        return -1;
    // onvifport arrives as text and is bound as the number DbParseInt makes of it; e.g. "8080" is
    // bound as 8080.
    return DbReadInt("SELECT id FROM camera WHERE ip=? AND onvifport=?", {ip, DbParseInt(onvifport)}, id);
}

int DbFindCameraByIp(const char* ip, int* id) {
    if (ip == nullptr)
        return -1;
    return DbReadInt("SELECT id FROM camera WHERE ip=?", {ip}, id);
}

int DbInsertCamera(CameraRecord* rec) {
    if (rec == nullptr)
        return -1;
    // Opens its own connection because InsertCamera needs one; this single insert uses no
    // transaction.
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    return InsertCamera(db, rec);
}

int DbUpdateCamera(const CameraRecord* rec) {
    if (rec == nullptr)
        return -1;
    // Sealing comes before the write, so a password that cannot be sealed returns -1 and leaves
    // the row as it was. uuid, viewindex, comment and the enable flags are not part of this
    // update.
    std::string sealed;
    if (!SealPassword(rec, &sealed))
        return -1;
    return DbWrite(
        "UPDATE camera SET onvifport=?, webport=?, codec=?, status=?, company=?, username=?, password=?, "
        "ip=?, "
        "type=?, streammode=? WHERE id=?",
        {rec->onvifport, rec->webport, rec->codec, rec->status, rec->company, rec->username, sealed, rec->ip,
         rec->type, rec->streammode, rec->id});
}

int DbSetCameraAudio(int id, int audio) {
    return DbWrite("UPDATE camera SET audio=? WHERE id=?", {audio, id});
}
int DbSetCameraForceDecode(int id, int value) {
    return DbWrite("UPDATE camera SET forcedecode=? WHERE id=?", {value, id});
}
int DbSetCameraAlarmEnable(int id, int value) {
    return DbWrite("UPDATE camera SET alarmenable=? WHERE id=?", {value, id});
}
int DbSetCameraRecordEnable(int id, int value) {
    return DbWrite("UPDATE camera SET recordenable=? WHERE id=?", {value, id});
}
int DbSetCameraStatus(int id, int status) {
    return DbWrite("UPDATE camera SET status=? WHERE id=?", {status, id});
}
int DbSetCameraComment(int id, const char* comment) {
    if (comment == nullptr)
        return -1;
    return DbWrite("UPDATE camera SET comment=? WHERE id=?", {comment, id});
}
int DbSetCameraViewIndex(int id, int viewIndex) {
    return DbWrite("UPDATE camera SET viewindex=? WHERE id=?", {viewIndex, id});
}

// Removes only the camera row; DbDeleteCameraWithRows also removes the rows that refer to it.
int DbDeleteCamera(int id) {
    return DbWrite("DELETE FROM camera WHERE id=?", {id});
}

int DbAddCamera(CameraRecord* cam, DeviceRecord* device, const ProfileRecord* liveProfile,
                const ProfileRecord* recordProfile, int groupId) {
    if (cam == nullptr || device == nullptr)
        return -1;
    CDbConnection db;
    if (!db.IsOpen() || db.Begin() != 0)
        return -1;
    // Works on a copy, so cam->id changes only after a successful commit. device->cameraid,
    // however, is set before the commit and keeps the new id even when everything is rolled back.
    CameraRecord added = *cam;
    bool ok = InsertCamera(db, &added) == 0;
    if (ok) {
        device->cameraid = added.id;
        ok = InsertDevice(db, device) == 0;
    }
    // Each step runs only while ok is still true, so the first failing statement skips the rest.
    if (ok && liveProfile != nullptr) {
        ProfileRecord p = *liveProfile;
        p.cameraid = added.id;
        ok = InsertProfile(db, &p, 1, 0) == 0;
    }
    if (ok && recordProfile != nullptr) {
        ProfileRecord p = *recordProfile;
        p.cameraid = added.id;
        ok = InsertProfile(db, &p, 0, 1) == 0;
    }
    // A groupId of 0 or less puts the camera in no group.
    if (ok && groupId > 0) {
        ok = db.Execute("INSERT INTO groupitem(cameraid, groupid) VALUES(?,?)", {added.id, groupId}) == 0;
    }
    // A failed commit is rolled back as well, so -1 comes with the transaction undone whether a
    // statement or the commit failed.
    if (!ok || db.Commit() != 0) {
        db.Rollback();
        return -1;
    }
    cam->id = added.id;
    return 0;
}

int DbDeleteCameraWithRows(int id) {
    // All seven deletes share one transaction; the first one that fails rolls back every earlier
    // delete.
    static constexpr const char* kStatements[] = {
        "DELETE FROM device WHERE cameraid=?",        "DELETE FROM camera WHERE id=?",
        "DELETE FROM profile WHERE cameraid=?",       "DELETE FROM alarm WHERE cameraid=?",
        "DELETE FROM alarmschedule WHERE cameraid=?", "DELETE FROM rschedule WHERE cameraid=?",
        "DELETE FROM groupitem WHERE cameraid=?",
    };
    CDbConnection db;
    if (!db.IsOpen() || db.Begin() != 0)
        return -1;
    for (const char* sql : kStatements) {
        if (db.Execute(sql, {id}) != 0) {
            db.Rollback();
            return -1;
        }
    }
    if (db.Commit() != 0) {
        db.Rollback();
        return -1;
    }
    return 0;
}

// ---- device --------------------------------------------------------------------------------

int DbGetDeviceByCameraId(int cameraId, DeviceRecord* out) {
    if (out == nullptr)
        return -1;
    // Only id, name and comment are filled; the other fields of out, cameraid included, keep what
    // the caller put there.
    return DbReadRow("SELECT id, name, comment FROM device WHERE cameraid=?", {cameraId},
                     [out](const CDbQuery& q) {
                         out->id = q.Int(0);
                         out->name[0] = '\0';
                         out->comment[0] = '\0';
                         q.Text(1, out->name, sizeof(out->name));
                         q.Text(2, out->comment, sizeof(out->comment));
                     });
}

int DbGetDeviceViewType(int cameraId, int* viewType) {
    return DbReadInt("SELECT viewtype FROM device WHERE cameraid=?", {cameraId}, viewType);
}

int DbFindDeviceByName(const char* name, int* id) {
    if (name == nullptr)
        return -1;
    return DbReadInt("SELECT id FROM device WHERE name=?", {name}, id);
}

int DbInsertDevice(const DeviceRecord* rec) {
    if (rec == nullptr)
        return -1;
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    return InsertDevice(db, rec);
}

// The row is matched by cameraid, not by rec->id.
int DbUpdateDevice(const DeviceRecord* rec) {
    if (rec == nullptr)
        return -1;
    return DbWrite("UPDATE device SET name=?, comment=? WHERE cameraid=?",
                   {rec->name, rec->comment, rec->cameraid});
}

int DbSetDeviceViewType(int cameraId, int viewType) {
    return DbWrite("UPDATE device SET viewtype=? WHERE cameraid=?", {viewType, cameraId});
}

int DbDeleteDevice(int cameraId) {
    return DbWrite("DELETE FROM device WHERE cameraid=?", {cameraId});
}

// ---- profile -------------------------------------------------------------------------------

int DbGetLiveProfile(ProfileRecord* record) {
    // When several rows match, ORDER BY id makes the lowest-id row the one that is read.
    return ReadProfile(record,
                       "SELECT id, rwidth, rheight, protocol, rtspurl, profile FROM profile "
                       "WHERE cameraid=? AND uselive=1 ORDER BY id");
}

int DbGetRecordProfile(ProfileRecord* record) {
    // The record profile is any row with userecord 1, which can be the live row itself after
    // DbUpdateLiveProfile set its userecord.
    return ReadProfile(record,
                       "SELECT id, rwidth, rheight, protocol, rtspurl, profile FROM profile "
                       "WHERE cameraid=? AND userecord=1 ORDER BY id");
}

int DbCountProfiles(int cameraId, int* count) {
    return DbReadInt("SELECT count(*) FROM profile WHERE cameraid=?", {cameraId}, count);
}

int DbInsertProfile(const ProfileRecord* rec, int uselive, int userecord) {
    if (rec == nullptr)
        return -1;
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    return InsertProfile(db, rec, uselive, userecord);
}

int DbUpdateLiveProfile(const ProfileRecord* rec, int userecord) {
    if (rec == nullptr)
        return -1;
    // Also writes userecord on the live row, so passing 1 lets that one row serve as the record
    // profile too.
    return DbWrite("UPDATE profile SET protocol=?, rtspurl=?, userecord=? WHERE uselive=1 AND cameraid=?",
                   {rec->protocol, rec->rtspurl, userecord, rec->cameraid});
}

int DbUpdateRecordProfile(const ProfileRecord* rec, int userecord) {
    if (rec == nullptr)
        return -1;
    // Touches only rows with uselive 0, so a live row that doubles as the record profile is never
    // changed here.
    return DbWrite("UPDATE profile SET protocol=?, rtspurl=? WHERE uselive=0 AND userecord=? AND cameraid=?",
                   {rec->protocol, rec->rtspurl, userecord, rec->cameraid});
}

int DbUpdateProfileRtspUrl(int cameraId, int live, const char* rtspurl) {
    if (rtspurl == nullptr)
        return -1;
    // The live URL needs only one update; the record path below takes a transaction because it may
    // insert.
    if (live != 0)
        return DbWrite("UPDATE profile SET rtspurl=? WHERE cameraid=? AND uselive=1", {rtspurl, cameraId});
    // A camera stored with only its live row gets its record row here, with the live row's protocol.
    CDbConnection db;
    if (!db.IsOpen() || db.Begin() != 0)
        return -1;
    // The count includes a live row that has userecord 1, so such a camera has that row's URL
    // updated instead of getting a new row.
    int records = 0;
    {
        CDbQuery q;
        if (q.Run(db, "SELECT count(*) FROM profile WHERE cameraid=? AND userecord=1", {cameraId}) != 0)
            return -1;
        records = q.Int(0);
    }
    int rc = 0;
    if (records > 0) {
        // Updates every record row of the camera, not just one.
        rc = db.Execute("UPDATE profile SET rtspurl=? WHERE cameraid=? AND userecord=1", {rtspurl, cameraId});
    } else {
        ProfileRecord rec{};
        rec.cameraid = cameraId;
        {
            // Protocol comes from the lowest-id live row; when the query does not return 0,
            // protocol stays empty from the value-initialised rec.
            CDbQuery q;
            if (q.Run(db, "SELECT protocol FROM profile WHERE cameraid=? AND uselive=1 ORDER BY id",
                      {cameraId}) == 0)
                q.Text(0, rec.protocol, sizeof(rec.protocol));
        }
        // The URL is cut to the field size on a character boundary before the insert.
        Utf8CopyCut(rec.rtspurl, sizeof(rec.rtspurl), rtspurl);
        rc = InsertProfile(db, &rec, 0, 1);
    }
    // The commit's own result is returned; a failed update or insert returns -1 without
    // committing.
    return rc == 0 ? db.Commit() : -1;
}

int DbDeleteProfiles(int cameraId) {
    // Removes the live and record rows alike.
    return DbWrite("DELETE FROM profile WHERE cameraid=?", {cameraId});
}
