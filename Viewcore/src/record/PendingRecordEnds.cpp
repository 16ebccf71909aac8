#include "record/PendingRecordEnds.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "camera/CamLog.h"
#include "media/AviCutEnd.h"
#include "media/AviMendWorker.h"
#include "os/Os.h"
#include "record/RecordPaths.h"

namespace {

struct PendingRename {
    PendingRecordEnd end;
    int seconds = 0;
};

std::mutex g_lock;
std::vector<PendingRename> g_renames;  // guarded by g_lock

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Whether path names one of the files (the same file, however its folder is spelt).
bool Contains(const std::vector<std::string>& paths, const std::string& path) {
    struct stat st {};
    if (paths.empty() || ::stat(path.c_str(), &st) != 0) {
        return false;
    }
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
        struct stat other {};
        return ::stat(p.c_str(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
    });
}

}  // namespace

void AddPendingRecordRename(int cameraId, const std::string& root, const std::string& path, int seconds,
                            int error) {
    std::lock_guard lock(g_lock);
    g_renames.push_back({{cameraId, root, path, error}, seconds});
}

int RetryPendingRecordRenames() {
    // A file is named only once it is whole: one whose index waits for room waits with it.
    const std::vector<std::string> unindexed = FFMpegPendingAviIndexPaths();
    std::lock_guard lock(g_lock);
    for (auto it = g_renames.begin(); it != g_renames.end();) {
        std::string finished;
        if (Contains(unindexed, it->end.path)) {
            ++it;
        } else if (RenameToFinishedRecordPath(it->end.path, it->end.path, it->seconds, &finished)) {
            CamLog("%s has its finished name at last: %s", it->end.path.c_str(), finished.c_str());
            it = g_renames.erase(it);
        } else if (errno == ENOENT) {
            CamLog("%s is gone before it got its finished name", it->end.path.c_str());
            it = g_renames.erase(it);
        } else {
            it->end.error = -errno;
            ++it;
        }
    }
    return static_cast<int>(g_renames.size());
}

std::vector<PendingRecordEnd> PendingRecordEnds() {
    const std::vector<std::string> unindexed = FFMpegPendingAviIndexPaths();
    std::vector<PendingRecordEnd> out;
    {
        std::lock_guard lock(g_lock);
        for (const PendingRename& r : g_renames) {
            if (!Contains(unindexed, r.end.path)) {  // else counted once, as its index
                out.push_back(r.end);
            }
        }
    }
    for (const std::string& path : unindexed) {
        out.push_back({-1, FolderOf(path), path, -ENOSPC});
    }
    return out;
}

std::vector<std::string> PendingRecordPaths() {
    // The mends first: a mended file joins the names or indexes below before it leaves them.
    std::vector<std::string> out = QueuedAviMendPaths();
    for (const PendingRecordEnd& e : PendingRecordEnds()) {
        out.push_back(e.path);
    }
    return out;
}
