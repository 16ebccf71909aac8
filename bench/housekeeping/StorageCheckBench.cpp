// Time of one storage check over a recording tree of 64 cameras x 31 days x 48 files (video and
// snapshots), with every root below the floor: a walk that finds nothing to delete, five quick
// checks (each removes one day folder per camera) and five normal checks, once without a bound on
// the files a check unlinks and once with the running program's bound (the clean-up then goes on
// over the next checks). Target: well under 200 ms a check, so the 5 s cadence holds.
// Then recording held on a root that other data fills, over 10,000 recordings of which none may
// be deleted: the check that finds it walks the tree, the checks after it (nothing changed) do not.
// Once with nothing else on the root, then with four files that a failed write ended and that wait
// for room for their index (with them the recordings would be enough, but they cannot go): first
// counted among the files being written, as before they were told apart, then told apart.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "live/housekeeping/EngineStorageEnv.h"
#include "live/housekeeping/StorageCheck.h"

namespace fs = std::filesystem;
using namespace live::hk;

namespace {

constexpr int kCameras = 64, kDays = 31, kFiles = 48;

class BenchEnv : public StorageEnv {
public:
    std::time_t now = 0;
    // A byte short of the floor: deleting any file that holds a block lifts the root, so the
    // clean-up runs (it deletes nothing where it cannot help).
    double FreeMb(const std::string&) override { return 1024 - 1.0 / 1048576; }
    std::time_t Now() override { return now; }
    std::vector<int> RecordingCameras() override { return {}; }
    void SuspendRecording(int) override {}
    void ResumeRecording(int) override {}
    void SetSaveDir(int, const std::string&) override {}
    std::vector<std::string> OpenFiles() override { return {}; }
    void Trace(const std::string&) override {}
};

std::time_t Day(int index) {  // 2026-01-01 + index days, at noon
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 0;
    t.tm_mday = 1 + index;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

void MakeTree(const std::string& root) {
    for (int c = 0; c < kCameras; ++c) {
        const std::string cam = root + "/ZTX/Camera " + std::to_string(c) + "+" + std::to_string(c + 1);
        for (int d = 0; d < kDays; ++d) {
            const std::time_t t = Day(d);
            std::tm tm{};
            localtime_r(&t, &tm);
            char day[16];
            std::strftime(day, sizeof(day), "%Y-%m-%d", &tm);
            for (const char* kind : {"OV_Record", "IMAGE"}) {
                const std::string folder = cam + "/" + kind + "/" + day;
                fs::create_directories(folder);
                for (int f = 0; f < kFiles / 2; ++f) {
                    const std::string name =
                        folder + "/f" + std::to_string(f) + (kind[0] == 'O' ? ".avi" : ".jpg");
                    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
                    // One file of each day holds a block; the rest stay empty to keep the tree small.
                    if (f == kFiles / 2 - 1 && fd >= 0 && ::write(fd, "x", 1) != 1) {
                        std::perror(name.c_str());
                    }
                    ::close(fd);
                }
            }
        }
    }
}

double TimeCheckMs(BenchEnv& env, const StorageSettings& s, const std::string& root, CleanupCursor* cursor,
                   StorageCheckResult* r) {
    const auto t0 = std::chrono::steady_clock::now();
    *r = StorageCheck(env, s, root, cursor);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void Run(const std::string& base, int maxFiles) {
    char tmpl[4096];
    std::snprintf(tmpl, sizeof(tmpl), "%s/ztx_storage_bench_XXXXXX", base.c_str());
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("mkdtemp");
        return;
    }
    const std::string root = tmpl;
    std::printf("\n== files a check may unlink: %s ==\n",
                maxFiles > 0 ? std::to_string(maxFiles).c_str() : "no bound");
    std::printf("tree: %d cameras x %d days x %d files (half video, half snapshots) in %s\n", kCameras, kDays,
                kFiles, root.c_str());
    MakeTree(root);
    ::sync();

    BenchEnv env;
    StorageCheckResult r;
    CleanupCursor cursor;
    // Every day is today or later: the walk visits every camera and deletes nothing.
    env.now = Day(0);
    std::vector<double> scan;
    for (int i = 0; i < 9; ++i) {
        scan.push_back(TimeCheckMs(env, {{root}, 1024, OldFilePolicy::Normal, maxFiles}, root, &cursor, &r));
    }
    std::sort(scan.begin(), scan.end());
    std::printf("check, nothing old (normal walk): median %.2f ms, max %.2f ms\n", scan[4], scan.back());
    std::fflush(stdout);

    env.now = Day(kDays - 1);
    double worst = 0;
    for (int i = 0; i < 5; ++i) {
        const double ms =
            TimeCheckMs(env, {{root}, 1024, OldFilePolicy::Normal, maxFiles}, root, &cursor, &r);
        worst = std::max(worst, ms);
        std::printf("check, normal policy: %.2f ms (%d files deleted)\n", ms, r.filesDeleted);
    }
    int folders = 0;
    for (int i = 0; i < 20; ++i) {
        const double ms = TimeCheckMs(env, {{root}, 1024, OldFilePolicy::Quick, maxFiles}, root, &cursor, &r);
        worst = std::max(worst, ms);
        folders += r.foldersDeleted;
        std::printf("check, quick policy: %.2f ms (%d day folders, %d files deleted)\n", ms, r.foldersDeleted,
                    r.filesDeleted);
    }
    std::printf("worst check %.2f ms; %d day folders gone in 20 quick checks\n", worst, folders);
    fs::remove_all(root);
}

// A root that other data keeps far below the floor, with cameras to hold; waiting: files the
// engine holds until there is room for their index.
class FullEnv : public BenchEnv {
public:
    std::vector<std::string> waiting;
    bool waitingKnown = true;  // false: told apart from the files being written as before
    double FreeMb(const std::string&) override { return 10; }
    std::vector<int> RecordingCameras() override { return {1, 2}; }
    std::vector<std::string> OpenFiles() override { return waiting; }
    std::vector<std::string> WaitingFiles() override {
        return waitingKnown ? waiting : std::vector<std::string>{};
    }
};

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

void RunHeld(const std::string& base) {
    char tmpl[4096];
    std::snprintf(tmpl, sizeof(tmpl), "%s/ztx_storage_held_XXXXXX", base.c_str());
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("mkdtemp");
        return;
    }
    const std::string root = tmpl;
    FullEnv env;
    env.now = Day(9);
    // 10 cameras x 10 days x 100 recordings: 10,000 files, each holding a block.
    for (int c = 0; c < 10; ++c) {
        for (int d = 0; d < 10; ++d) {
            const std::time_t t = Day(d);
            std::tm tm{};
            localtime_r(&t, &tm);
            char day[16];
            std::strftime(day, sizeof(day), "%Y-%m-%d", &tm);
            const std::string folder =
                root + "/ZTX/Camera " + std::to_string(c) + "+" + std::to_string(c + 1) + "/OV_Record/" + day;
            fs::create_directories(folder);
            for (int f = 0; f < 100; ++f) {
                const int fd =
                    ::open((folder + "/f" + std::to_string(f) + ".avi").c_str(), O_CREAT | O_WRONLY, 0644);
                if (fd >= 0 && ::write(fd, "x", 1) != 1) {
                    std::perror(folder.c_str());
                }
                ::close(fd);
            }
        }
    }
    ::sync();
    // What the recordings take, as the file system counts it.
    double finishedMb = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (e.is_regular_file() && ::stat(e.path().c_str(), &st) == 0) {
            finishedMb += static_cast<double>(st.st_blocks) * 512 / 1048576;
        }
    }
    // The floor: above what the recordings alone could give back, below that with the waiting files.
    const int floorMb = static_cast<int>(10 + finishedMb + 6);
    std::vector<std::string> waiting;
    for (const int run : {0, 1, 2}) {
        const bool withWaiting = run > 0;
        if (run == 1) {
            // Four files of 3 MB each that wait for their index, beside the recordings of today.
            for (int c = 0; c < 4; ++c) {
                const std::time_t t = Day(9);
                std::tm tm{};
                localtime_r(&t, &tm);
                char day[16];
                std::strftime(day, sizeof(day), "%Y-%m-%d", &tm);
                const std::string path = root + "/ZTX/Camera " + std::to_string(c) + "+" +
                                         std::to_string(c + 1) + "/OV_Record/" + day + "/waiting.avi";
                const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
                const std::string block(3 << 20, 'x');
                if (fd < 0 || ::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                    std::perror(path.c_str());
                }
                ::close(fd);
                waiting.push_back(path);
            }
        }
        env.waiting = waiting;
        env.waitingKnown = run == 2;
        std::printf(
            "\n== recording held, nothing may be deleted: 10,000 recordings%s in %s, floor %d MB ==\n",
            !withWaiting ? ""
            : run == 1   ? " and 4 files waiting for their index, counted as being written (before)"
                         : " and 4 files waiting for their index, told apart",
            root.c_str(), floorMb);
        const StorageSettings s{{root}, floorMb, OldFilePolicy::Quick};
        for (const bool remember : {false, true}) {
            CleanupCursor cursor;
            std::vector<double> wall, cpu;
            int walked = 0;
            HoldReason reason = HoldReason::None;
            for (int i = 0; i < 11; ++i) {
                const double c0 = CpuMs();
                const auto t0 = std::chrono::steady_clock::now();
                const StorageCheckResult r = StorageCheck(env, s, root, remember ? &cursor : nullptr);
                wall.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                cpu.push_back(CpuMs() - c0);
                walked += r.treeWalked ? 1 : 0;
                reason = r.holdReason;
            }
            std::vector<double> after(wall.begin() + 1, wall.end());
            std::sort(after.begin(), after.end());
            double cpuAfter = 0;
            for (std::size_t i = 1; i < cpu.size(); ++i) {
                cpuAfter += cpu[i];
            }
            std::printf(
                "%s: first check %.2f ms (%.2f ms CPU); the 10 after it: median %.2f ms, max %.2f ms, "
                "%.2f ms CPU in all; %d of 11 checks walked the tree; held because %s\n",
                remember ? "quiet hold remembered" : "every check walks   ", wall[0], cpu[0],
                after[after.size() / 2], after.back(), cpuAfter, walked,
                reason == HoldReason::NoRoom          ? "nothing can make room"
                : reason == HoldReason::CleanUpGoesOn ? "old recordings are being deleted"
                                                      : "other");
        }
    }
    fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string base = argc > 1 ? argv[1] : fs::temp_directory_path().string();
    if (argc <= 2 || std::string(argv[2]) != "held") {
        Run(base, 0);
        Run(base, kMaxFilesPerCheck);
    }
    RunHeld(base);
    return 0;
}
