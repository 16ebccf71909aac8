// The Live page's housekeeping worker in the running page: the settings decide, the real free
// space of the recording folder is read, and the page hears of it through its own signal.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <regex>

#include "Viewcore.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/schedule/ScheduleModel.h"
#include "core/services/Globals.h"
#include "fixtures/Process.h"
#include "fixtures/RtspServer.h"
#include "fixtures/SmallDisk.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/LivePageSetup.h"
#include "live/housekeeping/EngineStorageEnv.h"
#include "live/housekeeping/Housekeeping.h"
#include "live/worker/LiveWorker.h"
#include "tests/fixtures/LocalSettingsInput.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/live/housekeeping/RecordingFolder.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using namespace hktest;
using ztx::fixtures::kDeadlineMs;

namespace fs = std::filesystem;

namespace {
std::string DaysAgo(int days) {
    const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof(text), "%Y-%m-%d", &local);
    return text;
}

void AddLog(int type, const std::string& date) {
    LogRecord r{};
    r.type = type;
    r.object = -1;
    std::snprintf(r.date, sizeof(r.date), "%s", date.c_str());
    std::snprintf(r.time, sizeof(r.time), "12:00:00");
    ASSERT_EQ(DbInsertLog(&r), 0);
}

std::vector<std::string> LogDates(int type) {
    LogRecord* rows = nullptr;
    int count = 0;
    std::vector<std::string> dates;
    if (DbGetLogs(&rows, &count, type, "1970-01-01", "9999-12-31") == 0) {
        for (int i = 0; i < count; ++i) {
            dates.emplace_back(rows[i].date);
        }
        delete[] rows;
    }
    std::sort(dates.begin(), dates.end());
    return dates;
}
}  // namespace

namespace {

// Bytes of the regular files below dir, as a quota counts them.
double UsedMb(const std::string& dir) {
    std::error_code ec;
    std::uintmax_t bytes = 0;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const std::uintmax_t n = it->file_size(sizeError);
            bytes += sizeError ? 0 : n;
        }
    }
    return static_cast<double>(bytes) / 1048576.0;
}

// A quota of capacityMb over a real folder. Recording on a busy machine overshoots it before a
// check sees it low; a disk then reports none free, never less.
double QuotaFreeMb(double capacityMb, const std::string& dir) {
    return std::max(0.0, capacityMb - UsedMb(dir));
}

}  // namespace

TEST(HousekeepingPage, LowSpaceWarnsWithTheFolderDeletesOldDaysAndClearsAboveTheFloor) {
    EnsureApp("live_housekeeping_page_test");
    TempProgramDir home;
    g_bLoggedIn = 1;
    CIpCameraManager::GetInstance();
    const std::string root = home.Path() + "/recordings";
    const std::string old = root + "/ZTX/Gate+1/OV_Record/2020-01-02";
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    const std::string today = root + "/ZTX/Gate+1/OV_Record/" + DayFolderName(t);
    for (const std::string& d : {old, today}) {
        fs::create_directories(d);
    }
    std::ofstream(old + "/a.avi") << std::string(1048576, 'x');
    std::ofstream(today + "/a.avi") << "x";
    ASSERT_EQ(DbSetParamString(kParamRecordDir, root.c_str()), 0);
    // A 1.5 MB quota with a 1 MB floor: below it, and the old day's 1 MB can lift it above.
    ASSERT_EQ(DbSetParamInt(kParamFree, 1), 0);
    live::hk::SetFreeSpaceSource(
        [&](const std::string& r) { return r == root ? QuotaFreeMb(1.5, r) : -1.0; });
    live::SetRecordDrive(QString());
    // The event log keeps 6 days, the cut-off day included; the alarm log keeps everything.
    ASSERT_EQ(DbSetParamInt(kParamDeleteOpLog, 6), 0);
    ASSERT_EQ(DbSetParamInt(kParamDeleteAlarmLog, 0), 0);
    for (int type : {0, 1}) {
        for (int days : {400, 7, 6, 0}) {
            AddLog(type, DaysAgo(days));
        }
    }

    std::vector<std::pair<QString, bool>> seen;
    {
        CLiveDlg page;
        QObject::connect(&page, &CLiveDlg::SpaceWarning,
                         [&](const QString& text, bool low) { seen.emplace_back(text, low); });
        page.SetTurnMs(1);
        page.InitPage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, kDeadlineMs));
        EXPECT_TRUE(seen.front().second);
        EXPECT_EQ(seen.front().first, QString::fromStdString(root) + " space is less than 1M");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(old); }, kDeadlineMs));
        EXPECT_TRUE(fs::exists(today + "/a.avi"));
        EXPECT_EQ(LogDates(0), (std::vector<std::string>{DaysAgo(6), DaysAgo(0)}));
        EXPECT_EQ(LogDates(1), (std::vector<std::string>{DaysAgo(400), DaysAgo(7), DaysAgo(6), DaysAgo(0)}));

        // A new floor, announced as Record Settings announce a save.
        ASSERT_EQ(DbSetParamInt(kParamFree, 0), 0);
        live::StorageSettingsChanged();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.back().second; }, kDeadlineMs));
        EXPECT_TRUE(seen.back().first.isEmpty());
        page.ShutdownPage();
    }
    live::hk::SetFreeSpaceSource({});
    CIpCameraManager::DeleteInstance();
    g_bLoggedIn = 0;
}

// Two cameras record into two small roots (a quota over real folders: free space is the capacity
// less what the folders hold). The first root fills and recording moves to the second; when both
// are low the old days go and recording comes back; once only recent recordings are left, the
// oldest of the root in use make room, so recording goes on. Every file left behind is closed under its
// duration name and decodes from start to end.
TEST(HousekeepingPage, FullDisksMoveRecordingOnThenLoseOldDaysAndLeaveNoFileHalfNamed) {
    EnsureApp("live_housekeeping_page_test");
    TempProgramDir home;
    g_bLoggedIn = 1;
    RegisterLivePage();  // the program's schedule push
    CIpCameraManager::GetInstance();
    ztx::fixtures::RtspServer::Options options;
    options.busy = true;  // noise at 4 Mbit/s: the disks fill in seconds
    options.width = 320;
    options.height = 240;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());

    const std::string first = home.Path() + "/disk1", second = home.Path() + "/disk2";
    constexpr double kCapacityMb = 6;
    std::vector<std::string> oldDays;
    const int a = AddRecordingCamera(server.Url("/busy"), "Gate");
    const int b = AddRecordingCamera(server.Url("/busy"), "Yard");
    for (const std::string& root : {first, second}) {
        for (const std::string& cam : {"Gate+" + std::to_string(a), "Yard+" + std::to_string(b)}) {
            const std::string day = root + "/ZTX/" + cam + "/OV_Record/2020-01-02";
            fs::create_directories(day);
            std::ofstream(day + "/old.avi") << std::string(1024 * 1024, 'x');
            oldDays.push_back(day);
        }
    }
    ASSERT_EQ(DbSetParamString(kParamRecordDir, (first + ";" + second).c_str()), 0);
    ASSERT_EQ(DbSetParamInt(kParamFree, 1), 0);
    live::SetRecordDrive(QString::fromStdString(first));
    live::hk::SetFreeSpaceSource([&](const std::string& root) {
        return root == first || root == second ? QuotaFreeMb(kCapacityMb, root) : -1.0;
    });
    live::hk::SetKeepNewestSeconds(3600);

    {
        CLiveDlg page;
        page.SetTurnMs(2);
        page.InitPage();
        auto recordsIn = [](const std::string& root) { return !Recordings(root + "/ZTX").empty(); };
        auto today = [](const std::string& root) {
            int n = 0;
            for (const fs::path& p : Recordings(root + "/ZTX")) {
                n += p.filename() != "old.avi" ? 1 : 0;
            }
            return n;
        };
        // (A first open that times out on a loaded machine is tried again on a later pass.)
        ASSERT_TRUE(QTest::qWaitFor([&] { return today(first) > 0; }, 90000));
        // The first disk fills: recording goes on on the second.
        ASSERT_TRUE(QTest::qWaitFor([&] { return live::RecordDrive().toStdString() == second; }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return today(second) > 0; }, kDeadlineMs));
        // Both low: the old days go, and recording has room again.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::none_of(oldDays.begin(), oldDays.end(), [](auto& d) { return fs::exists(d); });
            },
            60000));
        EXPECT_TRUE(recordsIn(first));
        // Only recordings of the last hour are left on two low disks: recording would stop
        // without room, so the oldest finished ones of the disk in use go all the same, and
        // recording goes on; those of the other disk stay.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return kCapacityMb - UsedMb(first) < 1 && kCapacityMb - UsedMb(second) < 1; }, 90000));
        const std::string inUse = live::RecordDrive().toStdString();
        const std::map<std::string, SeenFile> onOther = FinishedRecordings(inUse == first ? second : first);
        std::map<std::string, SeenFile> onInUse;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const auto& entry : FinishedRecordings(inUse)) {
                    onInUse.insert(entry);
                }
                return std::any_of(onInUse.begin(), onInUse.end(),
                                   [](const auto& entry) { return !fs::exists(entry.first); });
            },
            90000));
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return !CIpCameraManager::GetInstance()->GetOpenRecordPaths().empty(); }, kDeadlineMs));
        EXPECT_EQ(live::RecordDrive().toStdString(), inUse);
        EXPECT_FALSE(onOther.empty());
        for (const auto& [path, f] : onOther) {
            EXPECT_TRUE(fs::exists(path)) << path;
        }
        // The program runs on: the cameras still stream.
        for (int id : {a, b}) {
            CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(id);
            ASSERT_NE(cam, nullptr);
            EXPECT_TRUE(cam->IsMainVideoOpenSuc());
        }
        page.ShutdownPage();
    }
    CIpCameraManager::DeleteInstance();
    live::hk::SetFreeSpaceSource({});
    live::hk::SetKeepNewestSeconds(-1);

    int files = 0;
    for (const std::string& root : {first, second}) {
        for (const fs::path& f : Recordings(root)) {
            ++files;
            EXPECT_TRUE(HasDurationName(f)) << f;
            const std::string log = f.string() + ".log";
            EXPECT_EQ(ztx::fixtures::RunProgram(
                          {"ffmpeg", "-nostdin", "-v", "error", "-i", f.string(), "-f", "null", "-"}, log),
                      0)
                << f;
            std::ifstream in(log);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "") << f;
            fs::remove(log);
        }
    }
    EXPECT_GE(files, 4);
    g_bLoggedIn = 0;
}

// A small real disk is the only recording folder, three cameras record on it all day and fill it
// several times over. Each time it reaches the floor the oldest finished recordings (today's)
// make room, so recording never stops for two storage checks in a row; the newest recordings
// are kept, and what is left is complete and decodes.
TEST(HousekeepingPage, AFullSmallDiskKeepsRecordingAndLosesTheOldestRecordingsFirst) {
    EnsureApp("live_housekeeping_page_test");
    TempProgramDir home;
    constexpr int kDiskMb = 24;
    ztx::fixtures::SmallDisk disk(home.Path() + "/disk", kDiskMb);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    g_bLoggedIn = 1;
    RegisterLivePage();  // the program's schedule push
    CIpCameraManager::GetInstance();
    ztx::fixtures::RtspServer::Options options;
    options.busy = true;  // noise at 4 Mbit/s: the disk fills in seconds
    options.width = 320;
    options.height = 240;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    std::vector<int> ids;
    for (const char* name : {"Gate", "Yard", "Dock"}) {
        ids.push_back(AddRecordingCamera(server.Url("/busy"), name, static_cast<int>(ids.size()) + 1));
    }
    ASSERT_EQ(DbSetParamString(kParamRecordDir, disk.Path().c_str()), 0);
    ASSERT_EQ(DbSetParamInt(kParamFree, 4), 0);  // a check period's recording fits above it
    live::SetRecordDrive(QString());
    constexpr int kKeepSec = 4;
    live::hk::SetKeepNewestSeconds(kKeepSec);

    std::map<std::string, SeenFile> seen;
    std::uintmax_t seenBytes = 0;
    int checks = 0, worstRun = 0, lowChecks = 0;
    std::map<int, int> run;  // checks in a row after which a camera had no open file
    bool filled = false;
    {
        CLiveDlg page;
        // At the end of every check: which cameras record, and which files exist.
        QObject::connect(&page, &CLiveDlg::SpaceWarning, [&](const QString&, bool low) {
            ++checks;
            lowChecks += low ? 1 : 0;
            filled = filled || low;
            for (const auto& [path, f] : FinishedRecordings(disk.Path())) {
                if (seen.emplace(path, f).second) {
                    seenBytes += f.bytes;
                }
            }
            hktest::CountChecksWithoutAFile(ids, filled, run, worstRun);
        });
        page.SetTurnMs(20);  // a storage check about every 2 s
        page.InitPage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return hktest::AllWriting(ids); }, 90000));
        CIpCameraManager::GetInstance()->SetMaxFileSec(3);  // many finished files to choose from
        // Recorded: twice what the disk holds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return filled && seenBytes > 2u * kDiskMb * 1048576; }, 180000))
            << seenBytes << " bytes in " << checks << " checks";
        page.ShutdownPage();
    }
    CIpCameraManager::DeleteInstance();
    live::hk::SetKeepNewestSeconds(-1);
    g_bLoggedIn = 0;

    EXPECT_LE(worstRun, 1) << "recording stopped for more than one storage check";
    EXPECT_GT(lowChecks, 1);
    // Oldest first: every file that went is older than every finished file that stayed.
    const std::map<std::string, SeenFile> left = FinishedRecordings(disk.Path());
    std::time_t newestGone = 0, oldestLeft = std::numeric_limits<std::time_t>::max();
    int gone = 0;
    for (const auto& [path, f] : seen) {
        if (left.count(path) == 0) {
            ++gone;
            newestGone = std::max(newestGone, f.written);
        }
    }
    for (const auto& [path, f] : left) {
        oldestLeft = std::min(oldestLeft, f.written);
    }
    EXPECT_GT(gone, 0);
    EXPECT_LE(newestGone, oldestLeft);
    // Every camera's newest recordings are there, complete.
    for (int id : ids) {
        int files = 0;
        for (const auto& [path, f] : left) {
            files += path.find("+" + std::to_string(id) + "/") != std::string::npos ? 1 : 0;
        }
        EXPECT_GT(files, 0) << id;
    }
    for (const auto& [path, f] : left) {
        const std::string log = home.Path() + "/decode.log";
        EXPECT_EQ(ztx::fixtures::RunProgram(
                      {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, log),
                  0)
            << path;
        std::ifstream in(log);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "") << path;
    }
}

namespace {

// Free space by root; the first reading of the current root waits until the test lets it go,
// so the check is held between reading the recording drive and deciding on it. Engine calls go
// to the real cameras, as in the program.
class LatchedEnv : public live::hk::StorageEnv {
public:
    LatchedEnv(std::string held, std::map<std::string, double> free)
        : m_held(std::move(held)), m_free(std::move(free)) {}
    ~LatchedEnv() override { Release(); }
    double FreeMb(const std::string& root) override {
        if (root == m_held) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_entered = true;
            m_cond.notify_all();
            m_cond.wait(lock, [this] { return m_released; });
        }
        const auto it = m_free.find(root);
        return it == m_free.end() ? -1 : it->second;
    }
    std::time_t Now() override { return std::time(nullptr); }
    std::vector<int> RecordingCameras() override { return {cameraId}; }
    void SuspendRecording(int id) override { Record("suspend " + std::to_string(id)); }
    void ResumeRecording(int id) override { Record("resume " + std::to_string(id)); }
    void SetSaveDir(int id, const std::string& root) override {
        Record("dir " + std::to_string(id) + " " + root);
        if (CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(id)) {
            cam->SetSaveDir(root);
        }
    }
    std::vector<std::string> OpenFiles() override { return {}; }
    void Trace(const std::string&) override {}

    bool Entered() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_entered;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
        m_cond.notify_all();
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    int cameraId = 0;

private:
    void Record(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(call);
    }
    const std::string m_held;
    const std::map<std::string, double> m_free;
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_entered = false, m_released = false;
    std::vector<std::string> m_calls;
};

}  // namespace

namespace {

struct RaceFolders {
    std::string full, roomy, chosen;
};

// The folders of the tests below: "full" and "roomy" stored as the recording folders with a
// 1024 MB floor, and "chosen", which Local Settings make the only one while a worker decides.
RaceFolders StoreFoldersOfTheRace(const std::string& home) {
    RaceFolders f{home + "/full", home + "/roomy", home + "/chosen"};
    for (const std::string& d : {f.full, f.roomy, f.chosen}) {
        fs::create_directories(d);
    }
    EXPECT_EQ(DbSetParamString(kParamRecordDir, (f.full + ";" + f.roomy).c_str()), 0);
    EXPECT_EQ(DbSetParamInt(kParamFree, 1024), 0);
    return f;
}

}  // namespace

// The storage check reads the recording folder, then takes its time over free space; a folder
// chosen in Local Settings meanwhile stays: the check neither moves the cameras back nor
// publishes its older choice.
TEST(HousekeepingWorker, AFolderChosenInLocalSettingsWhileACheckRunsStays) {
    EnsureApp("live_housekeeping_page_test");
    TempProgramDir home;
    g_bAdministrator = 1;
    g_bLoggedIn = 1;
    const auto [full, roomy, chosen] = StoreFoldersOfTheRace(home.Path());
    const int id = ztx::test::AddTestCamera({.name = "Gate"});
    CIpCamera* cam = CIpCameraManager::GetInstance()->AddIpCamera(id, "Gate", "127.0.0.1", false);
    ASSERT_NE(cam, nullptr);
    cam->SetSaveDir(full);
    live::SetRecordDrive(QString::fromStdString(full));

    auto owned = std::make_unique<LatchedEnv>(
        full, std::map<std::string, double>{{full, 100}, {roomy, 50000}, {chosen, 50000}});
    LatchedEnv* env = owned.get();
    env->cameraId = id;
    QObject page;
    const std::atomic<bool> firstLoad{false};
    const std::atomic<int> checkOpenMain{0};
    {
        live::hk::CHousekeeping worker(&page, &firstLoad, &checkOpenMain, std::move(owned), nullptr);
        worker.Start(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return env->Entered(); }, kDeadlineMs));

        // Local Settings: the new folder alone, OK.
        ASSERT_NO_FATAL_FAILURE(ztx::test::LocalSettingsOk(chosen, {full, roomy}));
        ASSERT_EQ(live::RecordDrive().toStdString(), chosen);

        env->Release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return worker.Checks() >= 1; }, kDeadlineMs));
        worker.Stop();
    }
    EXPECT_EQ(live::RecordDrive().toStdString(), chosen);
    EXPECT_EQ(cam->GetSaveDir().rfind(chosen + "/", 0), 0u) << cam->GetSaveDir();
    for (const std::string& call : env->Calls()) {
        EXPECT_EQ(call.find(roomy), std::string::npos) << call;
    }
    CIpCameraManager::DeleteInstance();
    live::SetRecordDrive(QString());
    g_bLoggedIn = 0;
    g_bAdministrator = 0;
}

// The first pass after login reads the recording folders, then takes its time over their free
// space; a folder chosen in Local Settings meanwhile stays the one in use: the pass chooses
// again from the saved settings rather than setting its older choice.
TEST(HousekeepingWorker, AFolderChosenInLocalSettingsWhileTheFirstPassChoosesStays) {
    EnsureApp("live_housekeeping_page_test");
    TempProgramDir home;
    g_bAdministrator = 1;
    g_bLoggedIn = 1;
    const auto [full, roomy, chosen] = StoreFoldersOfTheRace(home.Path());
    CIpCameraManager::GetInstance();
    live::SetRecordDrive(QString());

    auto owned = std::make_unique<LatchedEnv>(
        full, std::map<std::string, double>{{full, 100}, {roomy, 50000}, {chosen, 50000}});
    LatchedEnv* env = owned.get();
    QObject page;
    {
        live::CLiveWorker worker(&page);
        worker.SetStorageEnv(std::move(owned));
        worker.SetTurnMs(1);
        worker.SetFirstLoad(true);
        worker.Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return env->Entered(); }, kDeadlineMs));

        // Local Settings: the new folder alone, OK.
        ASSERT_NO_FATAL_FAILURE(ztx::test::LocalSettingsOk(chosen, {full, roomy}));
        ASSERT_EQ(live::RecordDrive().toStdString(), chosen);

        env->Release();
        // The housekeeping checks only once the first pass is over.
        ASSERT_TRUE(QTest::qWaitFor([&] { return worker.StorageChecks() >= 1; }, kDeadlineMs));
        worker.Stop();
    }
    EXPECT_EQ(live::RecordDrive().toStdString(), chosen);
    CIpCameraManager::DeleteInstance();
    live::SetRecordDrive(QString());
    g_bLoggedIn = 0;
    g_bAdministrator = 0;
}
