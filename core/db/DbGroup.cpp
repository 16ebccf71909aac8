/*
 * Reads and writes camera groups, their membership rows and the user records, mostly one function
 * per database lock turn. Groups live in ovgroup and membership in groupitem, one row per camera
 * and group. Deleting a group removes both in one transaction and remembers the deleted name in a
 * process-wide map that DbGetDeletedGroupName reads. DbLoadGroupTree builds the tree from separate
 * calls and places cameras that have no group into the first group whose member list comes back
 * empty or fails.
 */
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/db/Db.h"
#include "core/text/Utf8.h"

namespace {

// A lock of its own: DbGetDeletedGroupName reads the map without a database turn, while
// DbDeleteGroup writes it while still holding one.
std::mutex g_deletedLock;
// Names of groups deleted in this process, keyed by id. Entries are never removed, and a second
// deletion of the same id overwrites the name.
std::map<int, std::string> g_deletedGroups;

}  // namespace

int DbGetDeletedGroupName(int id, GroupRecord* out) {
    if (out == nullptr)
        return -1;
    std::lock_guard lock(g_deletedLock);
    const auto it = g_deletedGroups.find(id);
    // 1 means this id was not deleted in this process.
    if (it == g_deletedGroups.end())
        return 1;
    out->id = id;
    Utf8CopyCut(out->name, sizeof(out->name), it->second);
    return 0;
}

int DbGetGroups(GroupRecord** out, int* count) {
    return DbListQuery("SELECT count(*) FROM ovgroup", "SELECT id, name FROM ovgroup ORDER BY id", {}, out,
                       count, [](const CDbQuery& q, GroupRecord& r) {
                           r.id = q.Int(0);
                           q.Text(1, r.name, sizeof(r.name));
                       });
}

int DbCountGroups(int* count) {
    return DbReadInt("SELECT count(*) FROM ovgroup", {}, count);
}

int DbGetGroupById(int id, GroupRecord* out) {
    if (out == nullptr || id < 0)
        return -1;
    return DbReadRow("SELECT name FROM ovgroup WHERE id=?", {id}, [&](const CDbQuery& q) {
        out->id = id;
        // The name starts empty whatever Text writes for the row.
        out->name[0] = '\0';
        q.Text(0, out->name, sizeof(out->name));
    });
}

int DbInsertGroup(const char* name, int* newId) {
    if (name == nullptr)
        return -1;
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    return DbInsert(db, "INSERT INTO ovgroup(name) VALUES(?)", {name}, newId);
}

int DbGetMaxGroupId() {
    // -1 stays the result when the table is empty (DbReadInt returns 1) or when the read fails.
    int id = -1;
    return DbReadInt("SELECT id FROM ovgroup ORDER BY id DESC LIMIT 1", {}, &id) == 0 ? id : -1;
}

int DbRenameGroup(int id, const char* name) {
    if (name == nullptr)
        return -1;
    return DbWrite("UPDATE ovgroup SET name=? WHERE id=?", {name, id});
}

int DbDeleteGroup(int id, GroupRecord* deleted) {
    CDbConnection db;
    if (!db.IsOpen() || db.Begin() != 0)
        return -1;
    // A group that does not exist still runs both deletes and succeeds, handing back and
    // remembering an empty name.
    GroupRecord before{};
    before.id = id;
    {
        CDbQuery q;
        if (q.Run(db, "SELECT name FROM ovgroup WHERE id=?", {id}) == 0)
            q.Text(0, before.name, sizeof(before.name));
    }
    // Members go before the group inside one transaction, so a failure keeps both. Rollback still
    // finds the transaction open after a failed Commit.
    if (db.Execute("DELETE FROM groupitem WHERE groupid=?", {id}) != 0 ||
        db.Execute("DELETE FROM ovgroup WHERE id=?", {id}) != 0 || db.Commit() != 0) {
        db.Rollback();
        return -1;
    }
    if (deleted != nullptr)
        *deleted = before;
    // The name is recorded only after the commit succeeded, so a failed delete leaves the map
    // unchanged.
    std::lock_guard lock(g_deletedLock);
    g_deletedGroups[id] = before.name;
    return 0;
}

int DbGetGroupCameraIds(int groupId, int** out, int* count) {
    return DbListQuery("SELECT count(*) FROM groupitem WHERE groupid=?",
                       "SELECT cameraid FROM groupitem WHERE groupid=? ORDER BY id", {groupId}, out, count,
                       [](const CDbQuery& q, int& r) { r = q.Int(0); });
}

int DbLoadGroupTree(std::vector<std::pair<GroupRecord, std::vector<int>>>* tree) {
    tree->clear();
    GroupRecord* groups = nullptr;
    int groupCount = 0;
    if (DbGetGroups(&groups, &groupCount) != 0) {
        return -1;
    }
    bool orphansPlaced = false;
    for (int g = 0; g < groupCount; ++g) {
        auto& [group, cameraIds] = tree->emplace_back(groups[g], std::vector<int>{});
        int* ids = nullptr;
        int idCount = 0;
        // Any nonzero result, including 1 for a group with no members, triggers the placement
        // once. Every camera with no groupitem row then joins this group, both in the table and in
        // the tree. Each call opens its own turn, as the non-recursive lock requires.
        if (DbGetGroupCameraIds(group.id, &ids, &idCount) != 0 && !orphansPlaced) {
            orphansPlaced = true;
            CameraRecord* cams = nullptr;
            int camCount = 0;
            if (DbGetCameras(1, &cams, &camCount) == 0) {
                for (int c = 0; c < camCount; ++c) {
                    if (DbFindGroupItemByCamera(cams[c].id, nullptr) == 1) {
                        DbInsertGroupItem(cams[c].id, group.id);
                        cameraIds.push_back(cams[c].id);
                    }
                }
                delete[] cams;
            }
        }
        // After a failed read ids is null and idCount is 0, so nothing is added.
        cameraIds.insert(cameraIds.end(), ids, ids + idCount);
        delete[] ids;
    }
    delete[] groups;
    return 0;
}

int DbCountGroupItems(int groupId, int* count) {
    return DbReadInt("SELECT count(*) FROM groupitem WHERE groupid=?", {groupId}, count);
}

int DbGetCameraGroupId(int cameraId, int* groupId) {
    // When the camera has several rows, the oldest item by id gives the group.
    return DbReadInt("SELECT groupid FROM groupitem WHERE cameraid=? ORDER BY id", {cameraId}, groupId);
}

int DbFindGroupItemByCamera(int cameraId, int* itemId) {
    // scratch lets a caller pass null only to test membership: 0 means found, 1 means none.
    int scratch = 0;
    return DbReadInt("SELECT id FROM groupitem WHERE cameraid=? ORDER BY id", {cameraId},
                     itemId != nullptr ? itemId : &scratch);
}

int DbInsertGroupItem(int cameraId, int groupId) {
    return DbWrite("INSERT INTO groupitem(cameraid, groupid) VALUES(?,?)", {cameraId, groupId});
}

int DbUpdateGroupItem(int cameraId, int groupId) {
    return DbWrite("UPDATE groupitem SET groupid=? WHERE cameraid=?", {groupId, cameraId});
}

int DbDeleteGroupItemByCamera(int cameraId) {
    return DbWrite("DELETE FROM groupitem WHERE cameraid=?", {cameraId});
}

int DbDeleteGroupItemsByGroup(int groupId) {
    return DbWrite("DELETE FROM groupitem WHERE groupid=?", {groupId});
}

// ---- user ----------------------------------------------------------------------------------

namespace {

// first is the column of password and the other three follow it, so DbGetUsers passes 1 because
// userid comes first.
void FillUser(const CDbQuery& q, UserRecord& r, int first) {
    q.Text(first, r.password, sizeof(r.password));
    r.usertype = q.Int(first + 1);
    r.islocked = q.Int(first + 2);
    r.autologin = q.Int(first + 3);
}

}  // namespace

int DbCountUsers(int* count) {
    return DbReadInt("SELECT count(*) FROM user", {}, count);
}

int DbGetUsers(UserRecord** out, int* count) {
    // CAST orders usertype numerically even when it is stored as text, and rowid keeps insertion
    // order within one type.
    return DbListQuery("SELECT count(*) FROM user",
                       "SELECT userid, password, usertype, islocked, autologin FROM user "
                       "ORDER BY CAST(usertype AS INTEGER), rowid",
                       {}, out, count, [](const CDbQuery& q, UserRecord& r) {
                           q.Text(0, r.userid, sizeof(r.userid));
                           FillUser(q, r, 1);
                       });
}

int DbGetUserById(UserRecord* rec) {
    if (rec == nullptr)
        return -1;
    return DbReadRow("SELECT password, usertype, islocked, autologin FROM user WHERE userid=?", {rec->userid},
                     [rec](const CDbQuery& q) {
                         rec->password[0] = '\0';
                         FillUser(q, *rec, 0);
                     });
}

int DbUpdateUserPassword(const UserRecord* rec) {
    if (rec == nullptr)
        return -1;
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    if (db.Execute("UPDATE user SET password=?, autologin=? WHERE userid=?",
                   {rec->password, rec->autologin, rec->userid}) != 0) {
        return -1;
    }
    // An UPDATE that matches no userid still succeeds, so the changed-row count turns an unknown
    // user into -1.
    return sqlite3_changes(db.Handle()) > 0 ? 0 : -1;
}

int DbGetAutoLoginUser(UserRecord* rec) {
    if (rec == nullptr)
        return -1;
    return DbReadRow(
        "SELECT password, usertype, islocked, autologin, userid FROM user WHERE autologin=1 "
        "ORDER BY rowid LIMIT 1",
        {}, [rec](const CDbQuery& q) {
            // Zeroing first leaves every field that is not selected at 0.
            std::memset(rec, 0, sizeof(*rec));
            FillUser(q, *rec, 0);
            q.Text(4, rec->userid, sizeof(rec->userid));
        });
}
