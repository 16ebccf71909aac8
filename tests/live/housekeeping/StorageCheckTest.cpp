// The storage check on temporary recording trees, with free space, the clock and the engine
// injected.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "live/housekeeping/EngineStorageEnv.h"
#include "live/housekeeping/LogRetention.h"
#include "live/housekeeping/StorageCheck.h"

namespace fs = std::filesystem;
using namespace live::hk;

namespace {

std::time_t LocalTime(int y, int m, int d, int hour = 12) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

std::tm Tm(int y, int m, int d) {
    const std::time_t t = LocalTime(y, m, d);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

// The checks' "now"; files are written at it unless a test says otherwise.
const std::time_t kNow = LocalTime(2026, 3, 15);

// A byte short of the tests' 1024 MB floor: any finished file can lift the root above it.
constexpr double kJustBelowFloorMb = 1024 - 1.0 / 1048576;

// What the regular files below dir take of a disk, in MB, as a file system counts it: the blocks
// each holds, once however many links it has.
double UsedMb(const std::string& dir) {
    std::error_code ec;
    std::set<std::pair<dev_t, ino_t>> seen;
    std::uintmax_t bytes = 0;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            seen.insert({st.st_dev, st.st_ino}).second) {
            bytes += static_cast<std::uintmax_t>(st.st_blocks) * 512;
        }
    }
    return static_cast<double>(bytes) / 1048576.0;
}

class FakeEnv : public StorageEnv {
public:
    std::map<std::string, double> free;      // root -> MB; a missing root reads as unknown
    std::map<std::string, double> capacity;  // root -> MB: free is what its files leave of it
    std::time_t now = kNow;
    std::vector<int> cameras = {1, 2};
    std::vector<std::string> open;
    std::vector<std::string> waiting;  // of open: ended by a failed write, held until there is room
    std::vector<std::string> calls;
    std::vector<std::string> traces;
    // Runs once, just after the first look at the open files: the engine opens a file meanwhile.
    std::function<void()> afterFirstOpenFiles;

    double FreeMb(const std::string& root) override {
        if (const auto c = capacity.find(root); c != capacity.end()) {
            return c->second - UsedMb(root);
        }
        const auto it = free.find(root);
        return it == free.end() ? -1 : it->second;
    }
    std::time_t Now() override { return now; }
    std::vector<int> RecordingCameras() override { return cameras; }
    void SuspendRecording(int id) override { calls.push_back("suspend " + std::to_string(id)); }
    void ResumeRecording(int id) override { calls.push_back("resume " + std::to_string(id)); }
    void SetSaveDir(int id, const std::string& root) override {
        calls.push_back("dir " + std::to_string(id) + " " + root);
    }
    std::vector<std::string> OpenFiles() override {
        const std::vector<std::string> now = open;
        if (auto opens = std::exchange(afterFirstOpenFiles, nullptr)) {
            opens();
        }
        return now;
    }
    std::vector<std::string> WaitingFiles() override { return waiting; }
    void Trace(const std::string& line) override { traces.push_back(line); }
};

// The text log says a day folder was deleted only of a folder that is gone.
void ExpectNoFolderSaidDeletedStays(const std::vector<std::string>& traces) {
    for (const std::string& line : traces) {
        for (const char* said : {"Delete Video Directory:", "Delete *Image* Directory:"}) {
            const std::size_t at = line.find(said);
            if (at != std::string::npos && line.find("Don't") == std::string::npos) {
                EXPECT_FALSE(fs::exists(line.substr(at + std::strlen(said)))) << line;
            }
        }
    }
}

class StorageTree : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ztx_hk_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base = tmpl;
        root = base + "/disk";
        fs::create_directories(root);
        outside = base + "/outside";
        fs::create_directories(outside);
        Touch(outside + "/precious.avi");
    }
    void TearDown() override { fs::remove_all(base); }

    static void Touch(const std::string& path, std::size_t bytes = 16, std::time_t written = kNow) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << std::string(bytes, 'x');
        const timespec times[2] = {{written, 0}, {written, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
    std::string Camera(int id) const { return root + "/ZTX/Cam+" + std::to_string(id); }
    std::string Day(int id, const char* kind, const char* day) const {
        return Camera(id) + "/" + kind + "/" + day;
    }
    // Remaining day folders of one kind, in name order.
    std::vector<std::string> Days(int id, const char* kind) const {
        std::set<std::string> names;
        if (fs::exists(Camera(id) + "/" + kind)) {
            for (const auto& e : fs::directory_iterator(Camera(id) + "/" + kind)) {
                names.insert(e.path().filename().string());
            }
        }
        return {names.begin(), names.end()};
    }
    StorageSettings Settings(OldFilePolicy policy) const { return {{root}, 1024, policy}; }

    std::string base, root, outside;
    FakeEnv env;
};

TEST(StorageDecisions, DayAgeAndFolderNames) {
    const std::tm today = Tm(2026, 3, 15);
    struct Case {
        int y, m, d;
        DayAge age;
    } cases[] = {
        {2025, 12, 31, DayAge::OlderMonth}, {2026, 2, 28, DayAge::OlderMonth},
        {2026, 3, 1, DayAge::TenDays},      {2026, 3, 5, DayAge::TenDays},
        {2026, 3, 6, DayAge::FiveDays},     {2026, 3, 10, DayAge::FiveDays},
        {2026, 3, 11, DayAge::OneDay},      {2026, 3, 14, DayAge::OneDay},
        {2026, 3, 15, DayAge::Today},       {2026, 3, 16, DayAge::Later},
        {2026, 4, 1, DayAge::Later},        {2027, 1, 1, DayAge::Later},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyDay(c.y, c.m, c.d, today), c.age) << c.y << "-" << c.m << "-" << c.d;
    }

    int y = 0, m = 0, d = 0;
    EXPECT_TRUE(ParseDayFolderName("2026-03-15", &y, &m, &d));
    EXPECT_EQ(y * 10000 + m * 100 + d, 20260315);
    EXPECT_TRUE(ParseDayFolderName("2026-3-5", &y, &m, &d));
    for (const char* bad :
         {"", ".", "..", "2026-03", "2026-03-15-1", "2026-13-01", "2026-00-10", "2026-03-32", "26-03-15",
          "2026-03-15 ", "x2026-03-15", "2026-03-1a", "2026--15"}) {
        EXPECT_FALSE(ParseDayFolderName(bad, &y, &m, &d)) << bad;
    }
}

TEST(StorageDecisions, LogRetentionKeepsTheCutOffDay) {
    const std::time_t now = LocalTime(2026, 3, 15, 10);
    EXPECT_FALSE(PurgeBeforeDate(0, now));   // keeps everything
    EXPECT_FALSE(PurgeBeforeDate(-5, now));  // never a cut-off in the future
    struct Case {
        int choice;
        const char* date;
    } cases[] = {{1, "2026-03-12"}, {2, "2026-03-08"}, {3, "2026-02-28"},  {4, "2026-02-13"},
                 {5, "2026-01-14"}, {6, "2026-03-09"}, {400, "2025-02-08"}};
    for (const Case& c : cases) {
        EXPECT_EQ(PurgeBeforeDate(c.choice, now).value_or("none"), c.date) << c.choice;
    }
}

TEST_F(StorageTree, LowRootMovesEveryCameraOnAndResumesWhenAboveTheFloor) {
    const std::string second = base + "/second";
    StorageSettings s{{root, second}, 1024, OldFilePolicy::Quick};
    env.free = {{root, 100}, {second, 5000}};

    StorageCheckResult r = StorageCheck(env, s, root);
    EXPECT_TRUE(r.spaceLow);
    EXPECT_TRUE(r.driveChanged);
    EXPECT_EQ(r.currentRoot, second);
    EXPECT_FALSE(r.allFull);
    EXPECT_EQ(env.calls,
              (std::vector<std::string>{"suspend 1", "dir 1 " + second, "suspend 2", "dir 2 " + second}));

    env.calls.clear();
    r = StorageCheck(env, s, second);
    EXPECT_FALSE(r.spaceLow);
    EXPECT_FALSE(r.driveChanged);
    EXPECT_EQ(env.calls, (std::vector<std::string>{"resume 1", "resume 2"}));

    // Nowhere to go: recording stays suspended on the low root.
    env.calls.clear();
    env.free = {{root, 100}, {second, 200}};
    r = StorageCheck(env, s, root);
    EXPECT_TRUE(r.spaceLow);
    EXPECT_EQ(r.currentRoot, root);
    EXPECT_TRUE(r.allFull);
    EXPECT_EQ(env.calls, (std::vector<std::string>{"suspend 1", "suspend 2"}));

    // A root whose free space cannot be read is never chosen.
    env.free = {{root, 100}};
    env.calls.clear();
    r = StorageCheck(env, s, root);
    EXPECT_EQ(r.currentRoot, root);
    EXPECT_EQ(ChooseRecordRoot(env, s), root);
    env.free = {{root, 100}, {second, 5000}};
    EXPECT_EQ(ChooseRecordRoot(env, s), second);
    env.free = {{root, 1024}};
    EXPECT_FALSE(StorageCheck(env, s, root).spaceLow);  // at the floor is not below it
}

TEST_F(StorageTree, QuickPolicyTakesOneDayFolderPerCameraAndKeepsTodayAndLaterDays) {
    for (int id : {1, 2}) {
        for (const char* day : {"2025-12-30", "2026-03-02", "2026-03-14", "2026-03-15", "2026-03-20"}) {
            Touch(Day(id, "OV_Record", day) + "/a.avi");
            Touch(Day(id, "IMAGE", day) + "/a.jpg");
        }
    }
    env.free = {{root, kJustBelowFloorMb}};
    env.cameras = {};  // no recording held: the oldest-first clean-up stays out of it
    const StorageSettings s = Settings(OldFilePolicy::Quick);

    StorageCheckResult r = StorageCheck(env, s, root);
    EXPECT_TRUE(r.allFull);
    EXPECT_EQ(r.foldersDeleted, 4);  // one video and one snapshot folder per camera
    for (int id : {1, 2}) {
        EXPECT_EQ(Days(id, "OV_Record"),
                  (std::vector<std::string>{"2026-03-02", "2026-03-14", "2026-03-15", "2026-03-20"}));
        EXPECT_EQ(Days(id, "IMAGE"),
                  (std::vector<std::string>{"2026-03-02", "2026-03-14", "2026-03-15", "2026-03-20"}));
    }
    for (int i = 0; i < 5; ++i) {
        StorageCheck(env, s, root);
    }
    for (int id : {1, 2}) {
        EXPECT_EQ(Days(id, "OV_Record"), (std::vector<std::string>{"2026-03-15", "2026-03-20"}));
        EXPECT_EQ(Days(id, "IMAGE"), (std::vector<std::string>{"2026-03-15", "2026-03-20"}));
    }
    // An old day that cannot go whole (a file still open there) lets the walk go on to today's,
    // which stays.
    Touch(Day(1, "OV_Record", "2026-03-10") + "/held.avi");
    Touch(Day(1, "OV_Record", "2026-03-10") + "/done.avi");
    env.open = {Day(1, "OV_Record", "2026-03-10") + "/held.avi"};
    StorageCheck(env, s, root);
    EXPECT_EQ(Days(1, "OV_Record"), (std::vector<std::string>{"2026-03-10", "2026-03-15", "2026-03-20"}));
    EXPECT_FALSE(fs::exists(Day(1, "OV_Record", "2026-03-10") + "/done.avi"));
    EXPECT_NE(std::find(env.traces.begin(), env.traces.end(),
                        "[check ztx space] Today.Don't Delete Video Directory:" +
                            Day(1, "OV_Record", "2026-03-15")),
              env.traces.end());
}

TEST_F(StorageTree, NothingIsDeletedUnderPolicyZeroOrWhileOneRootIsAboveTheFloor) {
    Touch(Day(1, "OV_Record", "2020-01-01") + "/a.avi");
    Touch(Day(1, "IMAGE", "2020-01-01") + "/a.jpg");
    env.free = {{root, kJustBelowFloorMb}};
    StorageCheck(env, Settings(OldFilePolicy::Never), root);

    const std::string second = base + "/second";
    env.free = {{root, kJustBelowFloorMb}, {second, 5000}};
    StorageCheck(env, {{root, second}, 1024, OldFilePolicy::Quick}, root);
    StorageCheck(env, {{root, second}, 1024, OldFilePolicy::Normal}, root);
    EXPECT_TRUE(fs::exists(Day(1, "OV_Record", "2020-01-01") + "/a.avi"));
    EXPECT_TRUE(fs::exists(Day(1, "IMAGE", "2020-01-01") + "/a.jpg"));
}

TEST_F(StorageTree, NormalPolicyTakesOneVideoFileOrTwentySnapshotsPerCheck) {
    for (const char* f : {"a.avi", "b.avi"}) {
        Touch(Day(1, "OV_Record", "2025-11-02") + "/" + f);  // last year: like any earlier day
    }
    Touch(Day(1, "OV_Record", "2026-03-16") + "/future.avi");
    Touch(Day(1, "OV_Record", "2026-03-15") + "/today.avi");
    for (int i = 0; i < 25; ++i) {
        Touch(Day(1, "IMAGE", "2026-03-01") + "/" + std::to_string(100 + i) + ".jpg");
    }
    env.free = {{root, kJustBelowFloorMb}};
    env.cameras = {};  // no recording held: the oldest-first clean-up stays out of it
    const StorageSettings s = Settings(OldFilePolicy::Normal);

    StorageCheckResult r = StorageCheck(env, s, root);
    EXPECT_EQ(r.filesDeleted, 21);
    EXPECT_FALSE(fs::exists(Day(1, "OV_Record", "2025-11-02") + "/a.avi"));
    EXPECT_TRUE(fs::exists(Day(1, "OV_Record", "2025-11-02") + "/b.avi"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Day(1, "IMAGE", "2026-03-01")), fs::directory_iterator{}),
              5);

    r = StorageCheck(env, s, root);
    EXPECT_EQ(r.filesDeleted, 6);
    EXPECT_EQ(Days(1, "OV_Record"), (std::vector<std::string>{"2026-03-15", "2026-03-16"}));
    EXPECT_TRUE(Days(1, "IMAGE").empty());

    r = StorageCheck(env, s, root);
    EXPECT_EQ(r.filesDeleted, 0);  // today and later stay
    EXPECT_TRUE(fs::exists(Day(1, "OV_Record", "2026-03-15") + "/today.avi"));
    EXPECT_TRUE(fs::exists(Day(1, "OV_Record", "2026-03-16") + "/future.avi"));
}

// An open file, links out of the root and names that are not ours survive every policy, and an
// old folder that cannot go whole does not stop the clean-up of the next one.
TEST_F(StorageTree, OpenFilesLinksAndForeignNamesAreNeverDeleted) {
    const std::string held = Day(1, "OV_Record", "2026-03-01") + "/held.avi";
    Touch(held);
    Touch(Day(1, "OV_Record", "2026-03-01") + "/done.avi");
    Touch(Day(1, "OV_Record", "2026-03-02") + "/next.avi");
    fs::create_directories(Day(1, "OV_Record", "2026-03-03"));
    fs::create_symlink(outside + "/precious.avi", Day(1, "OV_Record", "2026-03-03") + "/link.avi");
    fs::create_directories(Camera(1) + "/IMAGE");
    fs::create_directory_symlink(outside, Day(1, "IMAGE", "2026-03-04"));
    Touch(Day(1, "OV_Record", "notes") + "/keep.txt");
    Touch(root + "/ZTX/stray/OV_Record/2020-01-01/keep.avi");
    Touch(outside + "/ztx/Cam+9/OV_Record/2020-01-01/precious.avi");
    fs::create_directory_symlink(outside + "/ztx", root + "/ZTX/Cam+9");
    // The engine names the open file through another spelling of the root.
    env.open = {base + "//disk/ZTX/Cam+1/OV_Record/2026-03-01/held.avi"};
    env.free = {{root, kJustBelowFloorMb}};

    for (OldFilePolicy policy : {OldFilePolicy::Quick, OldFilePolicy::Normal}) {
        for (int i = 0; i < 8; ++i) {
            StorageCheck(env, Settings(policy), root);
        }
    }
    EXPECT_TRUE(fs::exists(held));
    EXPECT_FALSE(fs::exists(Day(1, "OV_Record", "2026-03-01") + "/done.avi"));
    EXPECT_FALSE(fs::exists(Day(1, "OV_Record", "2026-03-02")));
    EXPECT_TRUE(fs::is_symlink(Day(1, "OV_Record", "2026-03-03") + "/link.avi"));
    EXPECT_TRUE(fs::is_symlink(Day(1, "IMAGE", "2026-03-04")));
    EXPECT_TRUE(fs::exists(outside + "/precious.avi"));
    EXPECT_TRUE(fs::exists(outside + "/ztx/Cam+9/OV_Record/2020-01-01/precious.avi"));
    EXPECT_TRUE(fs::exists(Day(1, "OV_Record", "notes") + "/keep.txt"));
    EXPECT_TRUE(fs::exists(root + "/ZTX/stray/OV_Record/2020-01-01/keep.avi"));
}

}  // namespace

namespace {

// A clean-up bounded in files per check goes on where it stopped: the half-deleted folder is
// finished first, every camera still loses at most one day folder per check, and the cameras
// behind the stop come before the ones already served.
TEST_F(StorageTree, BoundedCleanUpGoesOnWhereItStoppedAtTheNextCheck) {
    for (int id : {1, 2, 3}) {
        for (const char* day : {"2026-03-01", "2026-03-02"}) {
            for (const char* f : {"a.avi", "b.avi", "c.avi", "d.avi"}) {
                Touch(Day(id, "OV_Record", day) + "/" + f);
            }
        }
    }
    env.free = {{root, kJustBelowFloorMb}};
    StorageSettings s = Settings(OldFilePolicy::Quick);
    s.maxFilesPerCheck = 6;
    CleanupCursor cursor;
    using Days3 = std::vector<std::vector<std::string>>;
    auto days = [&] { return Days3{Days(1, "OV_Record"), Days(2, "OV_Record"), Days(3, "OV_Record")}; };
    const std::vector<std::string> both = {"2026-03-01", "2026-03-02"}, second = {"2026-03-02"}, none = {};
    struct Step {
        int files, folders;
        bool budgetUsed;
        Days3 left;
    } steps[] = {
        {6, 1, true, {second, both, both}},      // camera 1 whole, camera 2 half
        {6, 2, true, {second, second, second}},  // camera 2 finished first, then camera 3
        {6, 1, true, {second, second, none}},    // camera 3 next, camera 1 half
        {6, 2, true, {none, none, none}},       {0, 0, false, {none, none, none}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const StorageCheckResult r = StorageCheck(env, s, root, &cursor);
        EXPECT_EQ(r.filesDeleted, steps[i].files) << i;
        EXPECT_EQ(r.foldersDeleted, steps[i].folders) << i;
        EXPECT_EQ(r.budgetUsed, steps[i].budgetUsed) << i;
        EXPECT_EQ(days(), steps[i].left) << i;
    }
    EXPECT_TRUE(cursor.cameraFolder.empty());
}

}  // namespace

namespace {

// On a root not in use the day-folder policies decide by what they may delete: a day before
// today. Today's recordings, however large, never count there, so an old day that cannot lift
// the root above the floor stays; one that can goes.
TEST_F(StorageTree, OnARootNotInUseTodaysFilesDoNotCountForDeletingOldDays) {
    const std::string other = base + "/other";
    const std::string old = other + "/ZTX/Cam+1/OV_Record/2026-03-01/old.avi";
    for (int i = 0; i < 4; ++i) {
        Touch(other + "/ZTX/Cam+1/OV_Record/2026-03-15/today" + std::to_string(i) + ".avi", 512 * 1024);
    }
    Touch(old, 512 * 1024, kNow - 14 * 86400);
    // 0.2 MB free: the old day's 0.5 MB cannot lift it above the 1 MB floor, today's 2 MB could.
    env.capacity = {{other, 2.7}};
    env.free = {{root, 0.5}};  // the root in use, low too
    for (OldFilePolicy policy : {OldFilePolicy::Quick, OldFilePolicy::Normal}) {
        StorageCheck(env, {{root, other}, 1, policy}, root);
        EXPECT_TRUE(fs::exists(old)) << static_cast<int>(policy);
    }
    // With 0.6 MB free the old day can.
    env.capacity = {{other, 3.1}};
    StorageCheck(env, {{root, other}, 1, OldFilePolicy::Quick}, root);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(std::distance(fs::directory_iterator(other + "/ZTX/Cam+1/OV_Record/2026-03-15"),
                            fs::directory_iterator{}),
              4);
}

}  // namespace

namespace {

// Every root full and nothing before today left to take: the oldest finished files go one by one
// until the root has room, today's included, so recording is not held until midnight; a file the
// engine has open or opens during the check, one named as still being written within the last
// seconds and a later day stay (a name without its length left by no writer goes like any
// other), one of the last minutes only when recording would be held without it, and "never"
// deletes nothing. What a file frees is the blocks it holds (a sparse file few, one linked
// elsewhere none). Nothing goes when it cannot lift the root above the floor (other data fills
// it, its free space is unknown), and the clean-up ends at a deletion that frees nothing. While
// recording is held the reason is what the check found: no room even with every recording, or
// a clean-up that goes on (its budget ran out, or only the files being written can make room).
TEST_F(StorageTree, WhenOnlyRecentDaysAreLeftTheOldestFinishedFilesGoFirst) {
    enum class Make {
        Plain,
        StillWrittenName,  // a recording name without its length, not in the open set
        Linked,            // another link to it in a backup folder of the same disk
        Sparse,            // 8 MB long, 64 KB of it written
        OpensInCheck,      // created and opened after the check's first look at the open files
        Waiting,           // ended by a failed write, held until there is room for its index
    };
    struct File {
        int cam;
        const char* kind;
        const char* day;
        int ageSec;  // last written this long before the check
        bool open;
        Make make = Make::Plain;
    };
    // 512 KB each, the floor 1 MB: the clean-up stops above 2 MB free.
    const std::vector<File> today = {
        {1, "OV_Record", "2026-03-15", 3600, false},  // 0: oldest finished
        {2, "OV_Record", "2026-03-15", 3000, false},  // 1
        {2, "IMAGE", "2026-03-15", 2400, false},      // 2: a snapshot
        {1, "OV_Record", "2026-03-15", 1800, false},  // 3
        {2, "OV_Record", "2026-03-15", 600, false},   // 4
        {1, "OV_Record", "2026-03-15", 60, false},    // 5: of the last two minutes
        {2, "OV_Record", "2026-03-15", 7200, true},   // 6: being written
    };
    std::vector<File> older = today;
    older.push_back({1, "OV_Record", "2026-03-14", 90000, false});  // 7: yesterday
    older.push_back({2, "OV_Record", "2026-03-14", 90000, false});  // 8
    older.push_back({1, "OV_Record", "2026-03-14", 80000, false});  // 9
    // The older files are not enough to restart recording: the recent one goes too.
    const std::vector<File> crowded = {today[0], today[5], today[6]};
    // Only recent files and one being written: the oldest of them goes, however recent.
    const std::vector<File> recent = {{1, "OV_Record", "2026-03-15", 30, false},
                                      {2, "OV_Record", "2026-03-15", 50, false},
                                      {1, "OV_Record", "2026-03-15", 5, true}};
    const std::vector<File> lone = {today[0], today[6]};
    const File yesterdayOpening = {1, "OV_Record", "2026-03-14", 0, false, Make::OpensInCheck};
    const File todayOpening = {2, "OV_Record", "2026-03-15", 0, false, Make::OpensInCheck};
    const File stillWritten = {1, "OV_Record", "2026-03-15", 4000, false, Make::StillWrittenName};
    const File justStarted = {1, "OV_Record", "2026-03-15", 3, false, Make::StillWrittenName};
    const File linked = {1, "OV_Record", "2026-03-15", 4000, false, Make::Linked};
    const File sparse = {1, "OV_Record", "2026-03-15", 4000, false, Make::Sparse};
    const File waitingToday = {2, "OV_Record", "2026-03-15", 7200, false, Make::Waiting};
    const File waitingYesterday = {1, "OV_Record", "2026-03-14", 90000, false, Make::Waiting};
    std::vector<File> future = today;
    future.push_back({1, "OV_Record", "2026-03-20", 99999, false});  // 7: a later day, passed over
    // Free space as the file system tells it: what the capacity leaves of the files (and of other
    // data beside them), a figure no deletion changes, or unknown.
    enum class Free { Capacity, Fixed, Unknown };
    struct Case {
        const char* name;
        OldFilePolicy policy;
        std::vector<File> files;
        Free free;
        double mb;  // capacity, or the fixed free space
        double otherMb;
        int maxFiles;
        std::vector<int> cameras;
        std::set<int> deleted;
        HoldReason held;
    } cases[] = {
        {"oldest first across cameras and kinds",
         OldFilePolicy::Quick,
         today,
         Free::Capacity,
         4.4,
         0,
         0,
         {1, 2},
         {0, 1, 2},
         HoldReason::None},
        {"normal policy the same",
         OldFilePolicy::Normal,
         today,
         Free::Capacity,
         4.4,
         0,
         0,
         {1, 2},
         {0, 1, 2},
         HoldReason::None},
        {"older files not enough: a recent one goes too",
         OldFilePolicy::Quick,
         crowded,
         Free::Capacity,
         1.9,
         0,
         0,
         {1, 2},
         {0, 1},
         HoldReason::None},
        {"only recent files: the oldest goes",
         OldFilePolicy::Quick,
         recent,
         Free::Capacity,
         2.2,
         0,
         0,
         {1, 2},
         {1},
         HoldReason::None},
        {"only the files being written can make room: nothing goes now, the clean-up goes on",
         OldFilePolicy::Quick,
         lone,
         Free::Capacity,
         2.2,
         1,
         0,
         {1, 2},
         {},
         HoldReason::CleanUpGoesOn},
        {"only a file waiting for room to end could make room: nothing goes, and nothing can",
         OldFilePolicy::Quick,
         {today[0], waitingToday},
         Free::Capacity,
         2.2,
         1,
         0,
         {1, 2},
         {},
         HoldReason::NoRoom},
        {"a day folder that holds only a file waiting for room stays, unsaid; today's oldest go",
         OldFilePolicy::Quick,
         {waitingYesterday, today[0], today[1], today[3]},
         Free::Capacity,
         2.9,
         0,
         0,
         {1, 2},
         {1, 2, 3},
         HoldReason::None},
        {"other data fills the disk: nothing goes",
         OldFilePolicy::Quick,
         {today[0]},
         Free::Capacity,
         1.7,
         1,
         0,
         {1, 2},
         {},
         HoldReason::NoRoom},
        {"other data fills the disk: yesterday stays too",
         OldFilePolicy::Quick,
         {today[5], older[7]},
         Free::Fixed,
         0,
         1,
         0,
         {1, 2},
         {},
         HoldReason::NoRoom},
        {"free space unknown: nothing goes",
         OldFilePolicy::Quick,
         older,
         Free::Unknown,
         0,
         0,
         0,
         {1, 2},
         {},
         HoldReason::FreeUnknown},
        {"a deletion that frees nothing ends it",
         OldFilePolicy::Quick,
         today,
         Free::Fixed,
         0.5,
         0,
         0,
         {1, 2},
         {0},
         HoldReason::NoRoom},
        {"never delete",
         OldFilePolicy::Never,
         today,
         Free::Capacity,
         4.4,
         0,
         0,
         {1, 2},
         {},
         HoldReason::CleanUpOff},
        {"a bounded check stops at its bound",
         OldFilePolicy::Quick,
         today,
         Free::Capacity,
         4.4,
         0,
         2,
         {1, 2},
         {0, 1},
         HoldReason::None},
        {"yesterday goes whole and today stays",
         OldFilePolicy::Quick,
         older,
         Free::Capacity,
         5.9,
         0,
         0,
         {1, 2},
         {7, 8, 9},
         HoldReason::None},
        {"a later day is passed over",
         OldFilePolicy::Quick,
         future,
         Free::Capacity,
         4.9,
         0,
         0,
         {1, 2},
         {0, 1, 2},
         HoldReason::None},
        {"nothing records: nothing goes",
         OldFilePolicy::Quick,
         today,
         Free::Capacity,
         4.4,
         0,
         0,
         {},
         {},
         HoldReason::None},
        {"a file opened during the check stays in a day folder that goes",
         OldFilePolicy::Quick,
         {today[0], today[6], older[7], yesterdayOpening},
         Free::Capacity,
         2.4,
         0,
         0,
         {1, 2},
         {0, 2},
         HoldReason::None},
        {"a file opened during the check stays where the normal policy deletes",
         OldFilePolicy::Normal,
         {today[0], today[6], yesterdayOpening, older[7]},
         Free::Capacity,
         2.4,
         0,
         0,
         {1, 2},
         {0, 3},
         HoldReason::None},
        {"a file opened during the check is not taken for a finished one",
         OldFilePolicy::Quick,
         {today[0], todayOpening},
         Free::Capacity,
         1.2,
         0,
         0,
         {1, 2},
         {},
         HoldReason::CleanUpGoesOn},
        {"a name without its length that no writer holds goes like any other",
         OldFilePolicy::Normal,
         {stillWritten, today[1]},
         Free::Capacity,
         1.9,
         0,
         0,
         {1, 2},
         {0},
         HoldReason::None},
        {"a name without its length written seconds ago stays: its writer may not be named yet",
         OldFilePolicy::Normal,
         {justStarted, today[1]},
         Free::Capacity,
         1.9,
         0,
         0,
         {1, 2},
         {1},
         HoldReason::None},
        {"a file linked elsewhere frees nothing and stays",
         OldFilePolicy::Quick,
         {linked, today[1]},
         Free::Capacity,
         1.9,
         0,
         0,
         {1, 2},
         {1},
         HoldReason::None},
        {"a sparse file counts the blocks it holds",
         OldFilePolicy::Quick,
         {sparse, today[1], today[3]},
         Free::Capacity,
         1.9625,
         0,
         0,
         {1, 2},
         {0, 1},
         HoldReason::None},
        {"the budget runs out before there is room: the clean-up goes on",
         OldFilePolicy::Quick,
         today,
         Free::Capacity,
         3.9,
         0,
         1,
         {1, 2},
         {0},
         HoldReason::CleanUpGoesOn},
        {"the day folders take the whole budget: the clean-up goes on",
         OldFilePolicy::Quick,
         older,
         Free::Capacity,
         5.1,
         0,
         1,
         {1, 2},
         {7},
         HoldReason::CleanUpGoesOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::create_directories(root);
        env = FakeEnv{};
        env.cameras = c.cameras;
        if (c.free == Free::Capacity) {
            env.capacity = {{root, c.mb}};
        } else if (c.free == Free::Fixed) {
            env.free = {{root, c.mb}};
        }
        if (c.otherMb > 0) {
            Touch(root + "/other.bin", static_cast<std::size_t>(c.otherMb * 1048576));
        }
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const File& f = c.files[i];
            const std::string name =
                f.make == Make::StillWrittenName
                    ? "Cam+" + std::to_string(f.cam) + "_20260315-10000" + std::to_string(i) + "_4"
                    : "f" + std::to_string(i);
            paths.push_back(Day(f.cam, f.kind, f.day) + "/" + name +
                            (std::string(f.kind) == "IMAGE" ? ".jpg" : ".avi"));
            const std::string path = paths.back();
            if (f.make == Make::OpensInCheck) {
                env.afterFirstOpenFiles = [this, path, written = kNow - f.ageSec] {
                    Touch(path, 512 * 1024, written);
                    env.open.push_back(path);
                };
                continue;
            }
            Touch(path, f.make == Make::Sparse ? 64 * 1024 : 512 * 1024, kNow - f.ageSec);
            if (f.make == Make::Sparse) {
                fs::resize_file(path, 8 << 20);
                const timespec times[2] = {{kNow - f.ageSec, 0}, {kNow - f.ageSec, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            } else if (f.make == Make::Linked) {
                fs::create_directories(root + "/backup");
                fs::create_hard_link(path, root + "/backup/" + name + ".avi");
            }
            if (f.open || f.make == Make::Waiting) {
                env.open.push_back(path);
            }
            if (f.make == Make::Waiting) {
                env.waiting.push_back(path);
            }
        }
        StorageSettings s{{root}, 1, c.policy};
        s.maxFilesPerCheck = c.maxFiles;
        const StorageCheckResult r = StorageCheck(env, s, root);
        EXPECT_TRUE(r.spaceLow);
        std::set<int> gone;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (!fs::exists(paths[i])) {
                gone.insert(static_cast<int>(i));
            }
        }
        EXPECT_EQ(gone, c.deleted);
        const bool held = c.held != HoldReason::None;
        EXPECT_EQ(r.recordingHeld, held);
        EXPECT_EQ(r.holdReason, c.held);
        // Held: every camera suspended; otherwise recording goes on (a suspended one resumes).
        std::vector<std::string> calls;
        for (int id : c.cameras) {
            calls.push_back((held ? "suspend " : "resume ") + std::to_string(id));
        }
        EXPECT_EQ(env.calls, calls);
        EXPECT_TRUE(fs::exists(Day(1, "OV_Record", "2026-03-15"))) << "today's folder stays";
        EXPECT_EQ(c.otherMb > 0, fs::exists(root + "/other.bin"));
        ExpectNoFolderSaidDeletedStays(env.traces);
    }
}

}  // namespace

namespace {

std::string Stamp(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
    return text;
}

// What a camera records a second, for Local Settings' room check: read from the file it writes
// (size over the time since the start in its name) or, while that file is only seconds old, from
// its newest finished recording (size over its length); camera names with "_" and "+", copy
// numbers, and names off the pattern.
TEST_F(StorageTree, RecordRateComesFromTheOpenFileOrTheNewestFinishedOne) {
    const std::string folder = Day(1, "OV_Record", "2026-03-15");
    const std::string cam = folder + "/Gate_2+x+1_";
    const std::time_t now = std::time(nullptr);
    Touch(cam + Stamp(now - 60) + "_4.avi", 600000, now);
    EXPECT_DOUBLE_EQ(RecordRate(cam + Stamp(now - 60) + "_4.avi", now), 10000);

    const std::string young = cam + Stamp(now - 2) + "_1.avi";
    Touch(young, 1000, now);
    EXPECT_DOUBLE_EQ(RecordRate(young, now), 0) << "nothing finished yet";
    Touch(cam + Stamp(now - 900) + "_4_300.avi", 3000000, now - 600);
    Touch(cam + Stamp(now - 300) + "_4_100(2).avi", 500000, now - 200);
    Touch(folder + "/Yard+2_" + Stamp(now - 100) + "_4_50.avi", 9000000, now - 10);  // another camera
    EXPECT_DOUBLE_EQ(RecordRate(young, now), 5000);

    for (const std::string& name : {cam + Stamp(now - 300) + "_4_100(2).avi", folder + "/notes.avi",
                                    cam + "2026031-120000_4.avi", cam + Stamp(now - 60) + "_x.avi"}) {
        EXPECT_DOUBLE_EQ(RecordRate(name, now), 0) << name;
    }
}

}  // namespace

namespace {

// Recording held with nothing that may be deleted: the check after it holds recording again
// without walking the folders while nothing its result depends on has moved, and walks them again
// once something has (free space past a step either way, a file the engine held closed, the
// settings, the day).
TEST_F(StorageTree, AHoldWithNothingToDeleteWalksAgainOnlyWhenSomethingItDependsOnChanged) {
    struct Case {
        const char* name;
        std::function<void(FakeEnv&, StorageSettings&)> change;
        bool walks;
    } cases[] = {
        {"nothing changed", [](FakeEnv&, StorageSettings&) {}, false},
        {"free space fell a little", [this](FakeEnv& e, StorageSettings&) { e.free[root] -= 0.5; }, false},
        {"free space rose", [this](FakeEnv& e, StorageSettings&) { e.free[root] += 1.5; }, true},
        {"free space fell", [this](FakeEnv& e, StorageSettings&) { e.free[root] -= 1.5; }, true},
        {"a file the engine held was closed", [](FakeEnv& e, StorageSettings&) { e.open.clear(); }, true},
        {"the floor changed", [](FakeEnv&, StorageSettings& s) { s.floorMb = 2048; }, true},
        {"the policy changed", [](FakeEnv&, StorageSettings& s) { s.policy = OldFilePolicy::Normal; }, true},
        {"a day passed", [](FakeEnv& e, StorageSettings&) { e.now += 86400; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        env = FakeEnv{};
        // Other data fills the disk: the one finished recording cannot lift it above the floor.
        Touch(Day(1, "OV_Record", "2026-03-14") + "/done.avi");
        const std::string held = Day(1, "OV_Record", "2026-03-15") + "/held.avi";
        Touch(held);
        env.open = {held};
        env.free = {{root, 100}};
        StorageSettings s = Settings(OldFilePolicy::Quick);
        CleanupCursor cursor;
        const StorageCheckResult first = StorageCheck(env, s, root, &cursor);
        EXPECT_TRUE(first.treeWalked);
        EXPECT_EQ(first.holdReason, HoldReason::NoRoom);

        env.calls.clear();
        c.change(env, s);
        const StorageCheckResult next = StorageCheck(env, s, root, &cursor);
        EXPECT_EQ(next.treeWalked, c.walks);
        EXPECT_TRUE(next.recordingHeld);
        EXPECT_EQ(next.holdReason, HoldReason::NoRoom);
        EXPECT_EQ(env.calls, (std::vector<std::string>{"suspend 1", "suspend 2"}));
        EXPECT_TRUE(fs::exists(Day(1, "OV_Record", "2026-03-14") + "/done.avi"));
    }
}

// Files that a failed write ended wait for room for their index: no camera writes them and no
// check may delete them, so they cannot make room. A disk that only they could lift is held as one
// where nothing can make room, without a walk at every check, until one of them has its index:
// then it is a finished recording, which the next check deletes to let recording go on.
TEST_F(StorageTree, FilesWaitingForRoomToEndHoldRecordingQuietlyUntilOneEnds) {
    const std::string done = Day(1, "OV_Record", "2026-03-15") + "/done.avi";
    const std::string waiting = Day(2, "OV_Record", "2026-03-15") + "/waiting.avi";
    Touch(done, 512 * 1024, kNow - 3600);
    Touch(waiting, 512 * 1024, kNow - 3000);
    Touch(root + "/other.bin", 1 << 20);
    env.capacity = {{root, 2.2}};
    env.open = env.waiting = {waiting};
    const StorageSettings s{{root}, 1, OldFilePolicy::Quick};
    CleanupCursor cursor;
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "the check that finds it" : "the next check");
        env.calls.clear();
        const StorageCheckResult r = StorageCheck(env, s, root, &cursor);
        EXPECT_EQ(r.treeWalked, first);
        EXPECT_TRUE(r.recordingHeld);
        EXPECT_EQ(r.holdReason, HoldReason::NoRoom);
        EXPECT_EQ(r.filesDeleted, 0);
        EXPECT_EQ(env.calls, (std::vector<std::string>{"suspend 1", "suspend 2"}));
    }
    EXPECT_TRUE(fs::exists(done));
    EXPECT_TRUE(fs::exists(waiting));

    env.open.clear();  // it has its index: a finished recording now
    env.waiting.clear();
    env.calls.clear();
    const StorageCheckResult r = StorageCheck(env, s, root, &cursor);
    EXPECT_TRUE(r.treeWalked);
    EXPECT_FALSE(r.recordingHeld);
    EXPECT_FALSE(fs::exists(done));
    EXPECT_FALSE(fs::exists(waiting));
    EXPECT_EQ(env.calls, (std::vector<std::string>{"resume 1", "resume 2"}));
    ExpectNoFolderSaidDeletedStays(env.traces);
}

// Once room comes back, the check that finds it is not skipped: the hold ends.
TEST_F(StorageTree, AQuietHoldEndsAtTheFirstCheckThatFindsRoom) {
    env.free = {{root, 100}};
    CleanupCursor cursor;
    EXPECT_TRUE(StorageCheck(env, Settings(OldFilePolicy::Quick), root, &cursor).recordingHeld);
    EXPECT_FALSE(StorageCheck(env, Settings(OldFilePolicy::Quick), root, &cursor).treeWalked);
    env.free[root] = 2048;
    env.calls.clear();
    const StorageCheckResult r = StorageCheck(env, Settings(OldFilePolicy::Quick), root, &cursor);
    EXPECT_FALSE(r.spaceLow);
    EXPECT_FALSE(r.recordingHeld);
    EXPECT_EQ(env.calls, (std::vector<std::string>{"resume 1", "resume 2"}));
}

}  // namespace
