// Time of the start-up recovery over a recording tree of 10,000 finished files (20 cameras x 25
// days x 20 files, each a small whole AVI) with nothing to mend: the walk reads each finished
// file's header to find one named before it was whole. Shown beside the bare walk (names and
// lstat only, what the recovery did before it read headers), with the files' pages in the cache
// and with them dropped from it (posix_fadvise, so the machine's other caches stay), then with
// one file in the tree left without its sizes and index, which the scan finds and finishes.
//   bench-bin/recovery_scan_bench [folder]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/MediaClips.h"
#include "fixtures/Process.h"
#include "record/RecordPaths.h"
#include "record/RecordRecovery.h"

namespace fs = std::filesystem;
using namespace ztx::fixtures;

namespace {

constexpr int kCameras = 20, kDays = 25, kFiles = 20;

double Ms(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

std::vector<std::string> MakeTree(const std::string& root, const std::string& clip) {
    std::vector<std::string> files;
    for (int c = 0; c < kCameras; ++c) {
        const std::string cam = CameraFolderPath(root, "Camera " + std::to_string(c), c + 1);
        for (int d = 0; d < kDays; ++d) {
            std::tm t{};
            t.tm_year = 126;
            t.tm_mon = 0;
            t.tm_mday = 1 + d;
            t.tm_hour = 12;
            t.tm_isdst = -1;
            const std::string day = RecordDayFolderPath(cam, t);
            fs::create_directories(day);
            for (int f = 0; f < kFiles; ++f) {
                t.tm_min = f;
                const std::string name =
                    RecordFileName("Camera " + std::to_string(c), c + 1, t, kRecordSchedule);
                const std::string path = FinishedRecordPath(day + "/" + name, 3);
                fs::copy_file(clip, path, fs::copy_options::overwrite_existing);
                files.push_back(path);
            }
        }
    }
    return files;
}

void DropFromCache(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
}

// The walk alone: every day folder's names, lstat of each recording.
size_t BareWalk(const std::string& root) {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (e.path().extension() == ".avi" && ::lstat(e.path().c_str(), &st) == 0) {
            ++n;
        }
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string base = argc > 1 ? argv[1] : MakeTempDir("recovery_scan_bench");
    const std::string root = base + "/root";
    const std::string clip = base + "/clip.avi";
    if (RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "2",
                    "-c:v", "mjpeg", "-y", clip}) != 0) {
        std::fprintf(stderr, "no clip\n");
        return 1;
    }
    const std::vector<std::string> files = MakeTree(root, clip);
    std::printf("%zu finished recordings of %lld bytes\n", files.size(),
                static_cast<long long>(fs::file_size(clip)));
    const std::time_t later = std::time(nullptr) + 1;
    for (const bool cold : {false, true}) {
        if (cold) {
            DropFromCache(files);
        }
        auto t0 = std::chrono::steady_clock::now();
        const size_t seen = BareWalk(root);
        const double walk = Ms(t0);
        if (cold) {
            DropFromCache(files);
        }
        t0 = std::chrono::steady_clock::now();
        const size_t mended = FinishCutRecordings({root}, {}, later).size();
        const double scan = Ms(t0);
        std::printf("%s: bare walk %.0f ms (%zu files), start-up recovery %.0f ms (%zu mended)\n",
                    cold ? "files not cached" : "files cached", walk, seen, scan, mended);
    }
    // One file named before it was whole: its sizes unset, cut before its index.
    const std::string bad = files[files.size() / 2];
    CopyCutBeforeIndex(clip, bad);
    {
        std::fstream f(bad, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4);
        f.write("\xff\xff\xff\xff", 4);
    }
    auto t0 = std::chrono::steady_clock::now();
    const std::vector<std::string> done = FinishCutRecordings({root}, {}, std::time(nullptr) + 1);
    std::printf("one file not whole: start-up recovery %.0f ms, finished %zu (%s)\n", Ms(t0), done.size(),
                done.empty() ? "-" : fs::path(done[0]).filename().c_str());
    fs::remove_all(base);
    return done.size() == 1 ? 0 : 1;
}
