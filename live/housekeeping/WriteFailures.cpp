/*
 * Turns the engine's list of write failures into a count of blocked cameras and waiting files.
 * Each change is traced and published under a mutex, so any thread can read the last state through
 * LastWriteFailure.
 */
#include "live/housekeeping/WriteFailures.h"

#include <cstring>
#include <mutex>
#include <set>

#include "live/LiveText.h"

namespace live::hk {

namespace {
std::mutex g_lock;
WriteFailureState g_published;  // guarded by g_lock
}  // namespace

bool CWriteFailureWatch::Look() {
    // Without a source the list is empty and the state reads as not failing.
    const std::vector<RecordWriteFailure> failures =
        m_source ? m_source() : std::vector<RecordWriteFailure>{};
    WriteFailureState now;
    // A camera may have a failed write and an ended file that waits besides.
    std::set<int> cameras;
    for (const RecordWriteFailure& f : failures) {
        // An entry with a path is a waiting file; one without a path names a camera, and the set
        // counts a camera listed twice only once.
        if (!f.path.empty()) {
            ++now.files;
        } else {
            cameras.insert(f.cameraId);
        }
    }
    now.cameras = static_cast<int>(cameras.size());
    if (!failures.empty()) {
        now.folder = failures.front().root;
        now.error = failures.front().error;
    }
    // Nothing is traced or published while the state stays as it was.
    if (now == m_last) {
        return false;
    }
    if (now.Failing()) {
        // Only errors from -4095 to -1 are taken as minus errno for strerror; any other value
        // prints "error".
        LiveTrace(
            "[record] writing to %s failed (%s): %d camera(s) record again when there is room, %d ended "
            "file(s) wait for room for their index or name",
            now.folder.c_str(), now.error < 0 && now.error > -4096 ? std::strerror(-now.error) : "error",
            now.cameras, now.files);
    } else {
        LiveTrace("[record] every camera records again after a failed write");
    }
    m_last = now;
    std::lock_guard lock(g_lock);
    g_published = now;
    return true;
}

WriteFailureState LastWriteFailure() {
    std::lock_guard lock(g_lock);
    return g_published;
}

}  // namespace live::hk
