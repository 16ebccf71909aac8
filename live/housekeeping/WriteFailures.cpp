#include "live/housekeeping/WriteFailures.h"

#include <cstring>
#include <mutex>

#include "live/LiveText.h"

namespace live::hk {

namespace {
std::mutex g_lock;
WriteFailureState g_published;  // guarded by g_lock
}  // namespace

bool CWriteFailureWatch::Look() {
    const std::vector<RecordWriteFailure> failures =
        m_source ? m_source() : std::vector<RecordWriteFailure>{};
    WriteFailureState now;
    now.cameras = static_cast<int>(failures.size());
    if (!failures.empty()) {
        now.folder = failures.front().root;
        now.error = failures.front().error;
    }
    if (now.cameras == m_last.cameras && now.folder == m_last.folder && now.error == m_last.error) {
        return false;
    }
    if (now.cameras > 0) {
        LiveTrace("[record] writing to %s failed (%s): %d camera(s) record again when there is room",
                  now.folder.c_str(),
                  now.error < 0 && now.error > -4096 ? std::strerror(-now.error) : "error", now.cameras);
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
