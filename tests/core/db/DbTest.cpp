/*
 * Tests the database layer against a fresh temporary program folder for each DbTest, whose
 * database file the Db functions open. RawQuery reaches the same file straight through SQLite,
 * both to check what was really stored and to set up conditions the layer never makes itself:
 * duplicate rows, triggers that abort inserts, an exclusive lock, legacy password values.
 * AddCamera stores a camera with one live and one record profile and gives back its new id, or -1
 * on failure. The DbFileTest cases build their own folder to test a missing, damaged or oddly
 * named database.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/db/Db.h"
#include "core/schedule/ScheduleModel.h"
#include "tests/support/TempProgramDir.h"

namespace {

// Runs raw SQL on the test database from outside the program's layer.
std::string RawQuery(const std::string& db, const std::string& sql) {
    // Open and exec results are not checked, so a failing query gives whatever rows were collected
    // before it. Rows of every statement in sql land in one string, so two counts read as
    // "0\n0\n".
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    std::string out;
    sqlite3_exec(
        h, sql.c_str(),
        [](void* o, int n, char** v, char**) {
            // Columns are joined by "|" and each row ends with a newline; returning 0 lets
            // sqlite3_exec go on to the next row.
            auto* s = static_cast<std::string*>(o);
            for (int i = 0; i < n; ++i)
                *s += std::string(v[i] ? v[i] : "NULL") + (i + 1 < n ? "|" : "\n");
            return 0;
        },
        &out, nullptr);
    sqlite3_close(h);
    return out;
}

CameraRecord MakeCamera(const char* ip, const char* password) {
    // Value-initialised, so every field not copied below stays zero or empty; DbAddCamera fills in
    // the id.
    CameraRecord c{};
    std::strcpy(c.ip, ip);
    std::strcpy(c.onvifport, "80");
    std::strcpy(c.status, "1");
    std::strcpy(c.username, "admin");
    std::strcpy(c.password, password);
    std::strcpy(c.type, "1");
    return c;
}

// Returns -1 for any nonzero result of DbAddCamera; the failed-write test relies on that.
// Otherwise it returns the id that DbAddCamera wrote back into c.
int AddCamera(const char* ip, const char* name, const char* password = "pw", int groupId = 1) {
    CameraRecord c = MakeCamera(ip, password);
    DeviceRecord d{};
    std::strcpy(d.name, name);
    ProfileRecord live{};
    std::strcpy(live.rtspurl, "rtsp://cam/live");
    ProfileRecord rec{};
    std::strcpy(rec.rtspurl, "rtsp://cam/rec");
    if (DbAddCamera(&c, &d, &live, &rec, groupId) != 0)
        return -1;
    return c.id;
}

class DbTest : public ::testing::Test {
protected:
    TempProgramDir home;
};

// A return of 1 means the key had no row and the given default was used.
TEST_F(DbTest, MissingParamsReadDefaultsAndRecordLengthIsWrittenBack) {
    struct Case {
        const char* key;
        int expected;
    };
    for (const Case& c : {Case{kParamViewNum, 4}, Case{kParamFree, 1024}, Case{kParamDeleteOpLog, 4},
                          Case{kParamMapZoom, 1000}, Case{kParamPtzSpeed, 4}, Case{kParamSingle, 0}}) {
        // Preset to a value no default has, so the check proves the call overwrote it.
        int value = -7;
        EXPECT_EQ(DbGetParamInt(c.key, &value, ParamDefaultInt(c.key)), 1) << c.key;
        EXPECT_EQ(value, c.expected) << c.key;
    }
    char dir[256] = "x";
    EXPECT_EQ(DbGetParamString(dir, sizeof(dir), kParamRecordDir, kParamDefaultRecordDir), 1);
    EXPECT_STREQ(dir, "C:");

    // Reading the record length index both answers 5 and stores that row, as the raw query shows.
    EXPECT_EQ(DbGetRecordLengthIndex(), 5);
    EXPECT_EQ(RawQuery(home.DbPath(), "SELECT value FROM param WHERE key='recordlengthindex'"), "5\n");
    // The write of -3 succeeds, yet the read still answers 5, not the stored value.
    ASSERT_EQ(DbSetParamInt(kParamRecordLengthIndex, -3), 0);
    EXPECT_EQ(DbGetRecordLengthIndex(), 5);
}

TEST_F(DbTest, ParamWriteLeavesOneRowEvenWhenAnOlderFileHeldDuplicates) {
    // Replaces param with a table that has no unique key and holds two viewnum rows; one write
    // must leave exactly one row.
    RawQuery(home.DbPath(),
             "DROP TABLE param; CREATE TABLE param(key TEXT, value TEXT);"
             "INSERT INTO param VALUES('viewnum','1'); INSERT INTO param VALUES('viewnum','2');");
    ASSERT_EQ(DbSetParamInt(kParamViewNum, 16), 0);
    EXPECT_EQ(RawQuery(home.DbPath(), "SELECT value FROM param WHERE key='viewnum'"), "16\n");
    EXPECT_EQ(DbGetParamIntOr(kParamViewNum), 16);
}

TEST_F(DbTest, QuotesAndBackslashesRoundTripExactly) {
    // Quotes, backslashes and SQL-like text must come back byte for byte, both as a parameter and
    // as a device name.
    for (const char* text : {"O'Brien's cam", "C:\\Data\\x", "a\\'b\"c", "'; DROP TABLE camera; --"}) {
        ASSERT_EQ(DbSetParamString(kParamSaveUserName, text), 0);
        char buf[64] = {};
        // 0 here means the row was found, unlike the 1 a missing key gives.
        EXPECT_EQ(DbGetParamString(buf, sizeof(buf), kParamSaveUserName, ""), 0);
        EXPECT_STREQ(buf, text);

        const int id = AddCamera("10.0.0.1", text);
        ASSERT_GT(id, 0);
        DeviceRecord d{};
        ASSERT_EQ(DbGetDeviceByCameraId(id, &d), 0);
        EXPECT_STREQ(d.name, text);
        int found = 0;
        EXPECT_EQ(DbFindDeviceByName(text, &found), 0);
        EXPECT_EQ(found, d.id);
    }
    // Four cameras with the same IP show that duplicate IPs are accepted and that the DROP-like
    // name never ran as SQL.
    EXPECT_EQ(RawQuery(home.DbPath(), "SELECT count(*) FROM camera"), "4\n");
}

TEST_F(DbTest, OverlongUtf8IsCutOnCharacterBoundaries) {
    // 70 bytes of two-byte characters into a 64-byte field, and three- and four-byte ones.
    struct Case {
        std::string text;
        std::size_t expectedBytes;
    };
    std::string two;
    for (int i = 0; i < 35; ++i)
        two += "\xC3\xA9";  // é
    std::string three;
    for (int i = 0; i < 30; ++i)
        three += "\xE2\x82\xAC";  // €
    std::string four = "a";
    for (int i = 0; i < 20; ++i)
        four += "\xF0\x9F\x98\x80";  // emoji
    // 63 bytes of room: 35 two-byte characters keep 31 (62 bytes); 30 three-byte ones keep 21
    // (63); "a" plus four-byte ones keep 1+4*15 = 61, since one more would need 65.
    for (const Case& c : {Case{two, 62}, Case{three, 63}, Case{four, 61}}) {
        const int id = AddCamera("10.0.0.2", c.text.c_str());
        DeviceRecord d{};
        ASSERT_EQ(DbGetDeviceByCameraId(id, &d), 0);
        EXPECT_EQ(std::strlen(d.name), c.expectedBytes);
        EXPECT_EQ(std::string(d.name), c.text.substr(0, c.expectedBytes));
    }
}

TEST_F(DbTest, CameraListOrdersViewIndexAsInteger) {
    const int a = AddCamera("10.0.0.3", "a");
    const int b = AddCamera("10.0.0.4", "b");
    const int c = AddCamera("10.0.0.5", "c");
    // As text, 10 would sort before 2 and 9; the expected order c, b, a (2, 9, 10) proves a
    // numeric sort.
    DbSetCameraViewIndex(a, 10);
    DbSetCameraViewIndex(b, 9);
    DbSetCameraViewIndex(c, 2);
    CameraRecord* cams = nullptr;
    int n = 0;
    ASSERT_EQ(DbGetCameras(1, &cams, &n), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(cams[0].id, c);
    EXPECT_EQ(cams[1].id, b);
    EXPECT_EQ(cams[2].id, a);
    // The caller owns the returned array and frees it with delete[].
    delete[] cams;
}

TEST_F(DbTest, EmptyListReturnsOneAndNoArray) {
    // A nonzero pointer and count as sentinels show that an empty result resets both.
    CameraRecord* cams = reinterpret_cast<CameraRecord*>(0x1);
    int n = 5;
    EXPECT_EQ(DbGetCameras(0, &cams, &n), 1);
    EXPECT_EQ(cams, nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(DbTest, FailedWritesAreReportedAndLeaveNothingBehind) {
    // The triggers make every insert into profile and log fail, as a full disk would.
    RawQuery(
        home.DbPath(),
        "CREATE TRIGGER no_profiles BEFORE INSERT ON profile BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
        "CREATE TRIGGER no_logs BEFORE INSERT ON log BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    EXPECT_EQ(AddCamera("10.0.0.6", "lost"), -1);
    // The failed profile insert leaves no camera or device row behind.
    EXPECT_EQ(RawQuery(home.DbPath(), "SELECT count(*) FROM camera; SELECT count(*) FROM device;"), "0\n0\n");
    LogRecord log{};
    EXPECT_EQ(DbInsertLog(&log), -1);
    UserRecord nobody{};
    std::strcpy(nobody.userid, "nobody");
    // An update that matches no user counts as a failure, not as success.
    EXPECT_EQ(DbUpdateUserPassword(&nobody), -1);
}

TEST_F(DbTest, NewIdsAreNeverReusedAndDeleteRemovesEveryRow) {
    const int first = AddCamera("10.0.0.7", "first");
    AlarmRecord alarm{};
    alarm.cameraid = first;
    ASSERT_EQ(SaveAlarmActions(&alarm), 0);
    const int week[7] = {1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(SaveWeekSchedule(first, kTemplateRecord, week), 0);
    // The camera carries an alarm row, a schedule row and a group item; the sum of counts checks
    // that every one is gone.
    ASSERT_EQ(DbDeleteCameraWithRows(first), 0);
    EXPECT_EQ(RawQuery(home.DbPath(),
                       "SELECT (SELECT count(*) FROM camera) + (SELECT count(*) FROM device) + "
                       "(SELECT count(*) FROM profile) + (SELECT count(*) FROM alarm) + "
                       "(SELECT count(*) FROM rschedule) + (SELECT count(*) FROM groupitem)"),
              "0\n");
    const int second = AddCamera("10.0.0.8", "second");
    // The new id is larger than the deleted one, so ids are not reused. The new camera again lands
    // in group 1.
    EXPECT_GT(second, first);
    int groupId = 0;
    EXPECT_EQ(DbGetCameraGroupId(second, &groupId), 0);
    EXPECT_EQ(groupId, 1);
}

TEST_F(DbTest, CameraPasswordIsSealedAtRestAndLegacyPlainStillReads) {
    const int id = AddCamera("10.0.0.9", "cam", "S3cret!pass");
    const std::string stored = RawQuery(home.DbPath(), "SELECT password FROM camera");
    EXPECT_EQ(stored.find("S3cret"), std::string::npos);
    // Reading the raw file bytes also catches the plain password if it is stored in any other
    // column or table.
    std::ifstream f(home.DbPath(), std::ios::binary);
    std::stringstream bytes;
    bytes << f.rdbuf();
    EXPECT_EQ(bytes.str().find("S3cret!pass"), std::string::npos);

    CameraRecord back{};
    ASSERT_EQ(DbGetCameraById(id, &back), 0);
    EXPECT_STREQ(back.password, "S3cret!pass");

    // A plain value written straight into the row must still read back unchanged.
    RawQuery(home.DbPath(), "UPDATE camera SET password='oldplain' WHERE id=" + std::to_string(id));
    ASSERT_EQ(DbGetCameraById(id, &back), 0);
    EXPECT_STREQ(back.password, "oldplain");
}

TEST_F(DbTest, BusyDatabaseIsAFailureNotAMissingRow) {
    DbSetParamInt(kParamViewNum, 9);
    sqlite3* other = nullptr;
    // A second connection holds an exclusive lock for the rest of the test.
    ASSERT_EQ(sqlite3_open(home.DbPath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A short timeout keeps the test quick; the default is restored before the final read.
    DbSetBusyTimeoutMs(50);
    int value = 0;
    // -1 for a busy database, distinct from the 1 that a missing row gives.
    EXPECT_EQ(DbGetParamInt(kParamViewNum, &value, 4), -1);
    EXPECT_EQ(DbSetParamInt(kParamViewNum, 1), -1);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    DbSetBusyTimeoutMs(kDbBusyTimeoutMs);
    // The rolled-back lock left the earlier value 9 in place.
    EXPECT_EQ(DbGetParamInt(kParamViewNum, &value, 4), 0);
    EXPECT_EQ(value, 9);
}

TEST(DbFileTest, MissingDatabaseIsReportedAndNeverCreated) {
    // false: the folder has no database file.
    TempProgramDir home(false);
    std::string message;
    EXPECT_EQ(DbCheckDatabase(&message), -1);
    EXPECT_NE(message.find("missing"), std::string::npos);
    int value = 0;
    EXPECT_EQ(DbGetParamInt(kParamViewNum, &value, 4), -1);
    // Even on failure the default is written to value.
    EXPECT_EQ(value, 4);
    EXPECT_FALSE(std::filesystem::exists(home.DbPath()));

    // A text file where the database should be must be reported as damaged.
    std::ofstream(home.DbPath()) << "not a database";
    EXPECT_EQ(DbCheckDatabase(&message), -1);
    EXPECT_NE(message.find("damaged"), std::string::npos);
}

TEST(DbFileTest, PathIntoABuffer) {
    TempProgramDir home(false);
    char buffer[512];
    ASSERT_EQ(GetDbFilePath(buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), home.DbPath());
    char small[8];
    // An 8-byte buffer cannot hold the path, and a null buffer is refused.
    EXPECT_EQ(GetDbFilePath(small, sizeof small), -1);
    EXPECT_EQ(GetDbFilePath(nullptr, 100), -1);
}

TEST(DbFileTest, ProgramFolderWithApostropheOpens) {
    // An apostrophe in the folder path must not break opening the file.
    TempProgramDir home(true, "it's");
    std::string message;
    EXPECT_EQ(DbCheckDatabase(&message), 0) << message;
    EXPECT_EQ(DbSetParamInt(kParamViewNum, 6), 0);
    EXPECT_EQ(DbGetParamIntOr(kParamViewNum), 6);
}

TEST_F(DbTest, DeliveredDatabaseHasUsersWithoutPasswordsGroupAndFullDay) {
    UserRecord admin{};
    std::strcpy(admin.userid, "admin");
    ASSERT_EQ(DbGetUserById(&admin), 0);
    EXPECT_STREQ(admin.password, "");
    GroupRecord* groups = nullptr;
    int n = 0;
    ASSERT_EQ(DbGetGroups(&groups, &n), 0);
    EXPECT_EQ(n, 1);
    delete[] groups;
    TemplateRecord full{};
    full.type = kTemplateRecord;
    full.tindex = 1;
    ASSERT_EQ(DbGetTemplateByIndex(&full), 0);
    // Template 1 of the record type covers the whole day; slot 0 is enabled and ends at 23:..:59.
    EXPECT_EQ(full.slot[0].enable, 1);
    EXPECT_EQ(full.slot[0].hourend, 23);
    EXPECT_EQ(full.slot[0].secondend, 59);
}

TEST_F(DbTest, GroupDeleteHandsBackTheName) {
    int id = 0;
    ASSERT_EQ(DbInsertGroup("Yard", &id), 0);
    const int cam = AddCamera("10.0.0.10", "cam", "pw", id);
    GroupRecord deleted{};
    ASSERT_EQ(DbDeleteGroup(id, &deleted), 0);
    EXPECT_STREQ(deleted.name, "Yard");
    int item = 0;
    // 1: the camera's group item went with the group.
    EXPECT_EQ(DbFindGroupItemByCamera(cam, &item), 1);
}

TEST_F(DbTest, RecordUriOfACameraWithOnlyALiveRowAddsItsRecordRow) {
    const int cam = AddCamera("10.0.0.11", "one");
    ASSERT_GT(cam, 0);
    // Removes the record profile row (uselive=0) and marks the remaining live row as tcp.
    RawQuery(home.DbPath(), "DELETE FROM profile WHERE uselive=0 AND cameraid=" + std::to_string(cam) +
                                "; UPDATE profile SET protocol='tcp' WHERE cameraid=" + std::to_string(cam));
    ProfileRecord rec{};
    rec.cameraid = cam;
    ASSERT_EQ(DbGetRecordProfile(&rec), 1) << "only the live row is left";

    // Second argument 0 targets the record row, 1 the live row. The new record row takes the live
    // row's protocol.
    ASSERT_EQ(DbUpdateProfileRtspUrl(cam, 0, "rtsp://cam/new-rec"), 0);
    ASSERT_EQ(DbGetRecordProfile(&rec), 0);
    EXPECT_STREQ(rec.rtspurl, "rtsp://cam/new-rec");
    EXPECT_STREQ(rec.protocol, "tcp");
    // A second refresh updates that row instead of adding another; the live row keeps its URI.
    ASSERT_EQ(DbUpdateProfileRtspUrl(cam, 0, "rtsp://cam/rec2"), 0);
    ASSERT_EQ(DbUpdateProfileRtspUrl(cam, 1, "rtsp://cam/live2"), 0);
    EXPECT_EQ(RawQuery(home.DbPath(), "SELECT rtspurl, uselive, userecord FROM profile WHERE cameraid=" +
                                          std::to_string(cam) + " ORDER BY id"),
              "rtsp://cam/live2|1|0\nrtsp://cam/rec2|0|1\n");
}

TEST_F(DbTest, DeletedGroupNameIsCutOnACharacterBoundary) {
    // 126 ASCII bytes and a two-byte character: the record's last byte would split it.
    const std::string name = std::string(126, 'a') + "\xc3\xa4" + "b";
    int id = 0;
    ASSERT_EQ(DbInsertGroup(name.c_str(), &id), 0);
    ASSERT_EQ(DbDeleteGroup(id, nullptr), 0);
    GroupRecord g{};
    ASSERT_EQ(DbGetDeletedGroupName(id, &g), 0);
    EXPECT_EQ(std::string(g.name), std::string(126, 'a'));
}

}  // namespace

#include "core/common/PasswordHash.h"
#include "core/common/PasswordScrambler.h"
#include "core/common/UserPasswords.h"

namespace {

TEST_F(DbTest, FirstPasswordIsSetAndOlderFormsAreUpgradedToHashes) {
    bool notSet = false;
    // An empty stored password does not match even an empty entry; notSet reports that no password
    // is set.
    EXPECT_EQ(UserCheckPassword("admin", "", &notSet), 0);
    EXPECT_TRUE(notSet);
    ASSERT_EQ(UserSetPassword("admin", "n3w-Pass", 1), 0);
    EXPECT_EQ(UserCheckPassword("admin", "n3w-Pass", &notSet), 1);
    EXPECT_FALSE(notSet);
    EXPECT_EQ(UserCheckPassword("admin", "wrong", nullptr), 0);
    EXPECT_EQ(UserCheckPassword("nobody", "x", nullptr), 0);
    UserRecord auto_{};
    ASSERT_EQ(DbGetAutoLoginUser(&auto_), 0);
    EXPECT_STREQ(auto_.userid, "admin");
    // After the set, the auto-login record holds a hash, not the plain text.
    EXPECT_TRUE(PasswordHashIsHash(auto_.password));

    CPasswordScrambler scrambler;
    // Stores viewer's password in the older scrambled form.
    RawQuery(home.DbPath(),
             "UPDATE user SET password='" + scrambler.Encode("viewer1") + "' WHERE userid='viewer'");
    EXPECT_EQ(UserCheckPassword("viewer", "viewer1", nullptr), 1);
    // A successful check rewrites the scrambled value as a pbkdf2-sha256 hash; the next check
    // verifies against that hash.
    EXPECT_EQ(RawQuery(home.DbPath(), "SELECT substr(password, 1, 14) FROM user WHERE userid='viewer'"),
              "pbkdf2-sha256$\n");
    EXPECT_EQ(UserCheckPassword("viewer", "viewer1", nullptr), 1);
}

TEST_F(DbTest, DeletedGroupNameStaysKnownForItsLogRow) {
    int id = 0;
    ASSERT_EQ(DbInsertGroup("Lager", &id), 0);
    GroupRecord g{};
    // An id that was never deleted has no remembered name.
    EXPECT_EQ(DbGetDeletedGroupName(id + 1000, &g), 1);
    ASSERT_EQ(DbDeleteGroup(id, nullptr), 0);
    // The group row itself is gone, but its name remains readable for the log.
    EXPECT_EQ(DbGetGroupById(id, &g), 1);
    ASSERT_EQ(DbGetDeletedGroupName(id, &g), 0);
    EXPECT_STREQ(g.name, "Lager");
}

TEST_F(DbTest, ToursAreFoundByWholeCameraIds) {
    RoundRecord r{};
    r.viewnum = 4;
    r.viewindex = 2;
    r.camera[0] = 11;
    r.camera[1] = 2;
    r.duration[0] = 10;
    r.duration[1] = 20;
    r.duration[2] = 99;  // beyond the list's end: not stored
    ASSERT_EQ(DbSaveRound(&r, 1), 0);
    // Only as many durations as cameras are stored, each list ending with a comma.
    EXPECT_EQ(RawQuery(home.DbPath(), "SELECT camera, duration FROM round"), "11,2,|10,20,\n");
    struct Case {
        int camera;
        int count;
    };
    // Matching works on whole ids: 1 is not found inside 11, nor 12 inside anything.
    for (const Case& c : {Case{11, 1}, Case{2, 1}, Case{1, 0}, Case{12, 0}}) {
        int n = -1;
        ASSERT_EQ(DbCountRoundsWithCamera(c.camera, &n), 0);
        EXPECT_EQ(n, c.count) << c.camera;
    }
    RoundRecord back{};
    // Rounds are looked up by view count and view index; slots past the stored list read back as
    // 0.
    ASSERT_EQ(DbGetRound(4, 2, &back), 0);
    EXPECT_EQ(back.camera[1], 2);
    EXPECT_EQ(back.duration[1], 20);
    EXPECT_EQ(back.camera[2], 0);
}

}  // namespace
