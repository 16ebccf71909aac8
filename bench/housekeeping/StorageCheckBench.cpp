// Time of one storage check over a recording tree of 64 cameras x 31 days x 48 files (video and
// snapshots), with every root below the floor: a walk that finds nothing to delete, five quick
// checks (each removes one day folder per camera) and five normal checks, once without a bound on
// the files a check unlinks and once with the running program's bound (the clean-up then goes on
// over the next checks). Target: well under 200 ms a check, so the 5 s cadence holds.
// Then recording held on a root that other data fills, over 10,000 recordings of which none may
// be deleted: the check that finds it walks the tree, the checks after it (nothing changed) do not.
#include <fcntl.h>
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

// A root that other data keeps far below the floor, with cameras to hold.
class FullEnv : public BenchEnv {
public:
    double FreeMb(const std::string&) override { return 10; }
    std::vector<int> RecordingCameras() override { return {1, 2}; }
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
    std::printf("\n== recording held, nothing may be deleted: 10,000 recordings in %s ==\n", root.c_str());
    const StorageSettings s{{root}, 1024, OldFilePolicy::Quick};
    for (const bool remember : {false, true}) {
        CleanupCursor cursor;
        std::vector<double> wall, cpu;
        int walked = 0;
        for (int i = 0; i < 11; ++i) {
            const double c0 = CpuMs();
            const auto t0 = std::chrono::steady_clock::now();
            const StorageCheckResult r = StorageCheck(env, s, root, remember ? &cursor : nullptr);
            wall.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            cpu.push_back(CpuMs() - c0);
            walked += r.treeWalked ? 1 : 0;
        }
        std::printf(
            "%s: first check %.2f ms (%.2f ms CPU); the 10 after it: median %.2f ms, max %.2f ms, "
            "%.2f ms CPU in all; %d of 11 checks walked the tree\n",
            remember ? "quiet hold remembered" : "every check walks   ", wall[0], cpu[0],
            [&] {
                std::vector<double> v(wall.begin() + 1, wall.end());
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            }(),
            *std::max_element(wall.begin() + 1, wall.end()),
            [&] {
                double sum = 0;
                for (std::size_t i = 1; i < cpu.size(); ++i) {
                    sum += cpu[i];
                }
                return sum;
            }(),
            walked);
    }
    fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string base = argc > 1 ? argv[1] : fs::temp_directory_path().string();
    Run(base, 0);
    Run(base, kMaxFilesPerCheck);
    RunHeld(base);
    return 0;
}
