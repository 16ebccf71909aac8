/*
 * Backs the live store with maps keyed by camera id, group id, round id and parameter key, all
 * guarded by m_Lock. Most lookups go through WithEntry. A missing entry yields 1 for reads and -1
 * for writes; otherwise a lambda runs on the entry under the lock. Adding a camera and changing
 * its status, view index or audio drop the cached camera rows once the lock is released.
 * Parameters are stored as text, so integer settings round-trip through to_string and atoi.
 */
#include "live/worker/MemoryLiveStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/db/ParamKeys.h"
#include "live/worker/CameraRows.h"

namespace live {

namespace {
// snprintf truncates to N-1 characters and always terminates, so a 5-byte field given "123456"
// holds "1234".
template <size_t N>
void Copy(char (&out)[N], const std::string& text) {
    std::snprintf(out, N, "%s", text.c_str());
}
}  // namespace

int CMemoryLiveStore::AddCamera(CameraRecord camera, const std::string& deviceName,
                                const std::string& rtspurl, const char* protocol, int groupId) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Ids count up from 1 and are never reused; any id already in the passed camera is
        // overwritten.
        camera.id = m_nNextId++;
        Camera c;
        c.row = camera;
        c.device.cameraid = camera.id;
        Copy(c.device.name, deviceName);
        // The record profile (index 0) and the live profile (index 1) get the same URL and
        // protocol, and both are marked found.
        for (ProfileRecord& p : c.profiles) {
            p.cameraid = camera.id;
            p.found = 1;
            Copy(p.protocol, protocol);
            Copy(p.rtspurl, rtspurl);
        }
        c.groupId = groupId;
        m_Cameras[camera.id] = c;
    }
    InvalidateCameraRows();
    return camera.id;
}

void CMemoryLiveStore::AddGroup(int id, const std::string& name) {
    std::lock_guard<std::mutex> lock(m_Lock);
    GroupRecord g{};
    g.id = id;
    Copy(g.name, name);
    m_Groups[id] = g;
}

void CMemoryLiveStore::AddRound(const RoundRecord& round) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Rounds[round.id] = round;
}

void CMemoryLiveStore::SetParamText(const char* key, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Params[key] = text;
}

int CMemoryLiveStore::StatusWrites() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_nStatusWrites;
}

int CMemoryLiveStore::DbGetParamInt(const char* key, int* out, int defaultValue) {
    std::lock_guard<std::mutex> lock(m_Lock);
    // For a missing key, out gets defaultValue and the result is 1. A present key is parsed with
    // atoi, so text that is not numeric gives 0 with result 0.
    auto it = m_Params.find(key);
    *out = it == m_Params.end() ? defaultValue : std::atoi(it->second.c_str());
    return it == m_Params.end() ? 1 : 0;
}

int CMemoryLiveStore::DbSetParamInt(const char* key, int value) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Params[key] = std::to_string(value);
    return 0;
}

int CMemoryLiveStore::DbGetParamString(char* buffer, int size, const char* key, const char* defaultText) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Params.find(key);
    // The output is truncated to size-1 characters. A missing key with a null defaultText writes
    // an empty string.
    std::snprintf(buffer, static_cast<size_t>(size), "%s",
                  it == m_Params.end() ? (defaultText != nullptr ? defaultText : "") : it->second.c_str());
    return it == m_Params.end() ? 1 : 0;
}

int CMemoryLiveStore::DbGetRecordLengthIndex() {
    // -1 marks an absent key. An absent or negative value is replaced by the key's default, which
    // is then stored so later calls find it.
    int value = -1;
    DbGetParamInt(kParamRecordLengthIndex, &value, -1);
    if (value < 0) {
        value = ParamDefaultInt(kParamRecordLengthIndex);
        DbSetParamInt(kParamRecordLengthIndex, value);
    }
    return value;
}

int CMemoryLiveStore::DbGetCameras(int order, std::vector<CameraRecord>* out) {
    std::lock_guard<std::mutex> lock(m_Lock);
    out->clear();
    for (const auto& [id, c] : m_Cameras) {
        out->push_back(c.row);
    }
    // The map yields rows in id order. Order 1 re-sorts them by viewindex with a stable sort, so
    // cameras sharing a view index stay in id order; any other order keeps id order.
    if (order == 1) {
        std::stable_sort(out->begin(), out->end(), [](const CameraRecord& a, const CameraRecord& b) {
            return a.viewindex < b.viewindex;
        });
    }
    return 0;
}

int CMemoryLiveStore::DbGetCameraById(int id, CameraRecord* out) {
    return WithEntry(m_Cameras, id, 1, [&](const Camera& c) { *out = c.row; });
}

int CMemoryLiveStore::DbSetCameraStatus(int id, int status) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Every call is counted, even one for an unknown id, which returns -1 before the cached
        // rows are dropped. The status is stored as decimal text.
        ++m_nStatusWrites;
        auto it = m_Cameras.find(id);
        if (it == m_Cameras.end()) {
            return -1;
        }
        Copy(it->second.row.status, std::to_string(status));
    }
    InvalidateCameraRows();
    return 0;
}

int CMemoryLiveStore::DbSetCameraViewIndex(int id, int viewIndex) {
    const int rc = WithEntry(m_Cameras, id, -1, [&](Camera& c) { c.row.viewindex = viewIndex; });
    InvalidateCameraRows();
    return rc;
}

int CMemoryLiveStore::DbSetCameraAudio(int id, int audio) {
    const int rc = WithEntry(m_Cameras, id, -1, [&](Camera& c) { c.row.audio = audio; });
    InvalidateCameraRows();
    return rc;
}

int CMemoryLiveStore::DbGetDeviceByCameraId(int cameraId, DeviceRecord* out) {
    return WithEntry(m_Cameras, cameraId, 1, [&](const Camera& c) { *out = c.device; });
}

int CMemoryLiveStore::DbGetDeviceViewType(int cameraId, int* viewType) {
    return WithEntry(m_Cameras, cameraId, 1, [&](const Camera& c) {
        // -1, the default for added cameras, means not set: the result is 1 and *viewType is left
        // unchanged, as for a missing camera.
        if (c.viewType < 0) {
            return 1;
        }
        *viewType = c.viewType;
        return 0;
    });
}

int CMemoryLiveStore::DbSetDeviceViewType(int cameraId, int viewType) {
    return WithEntry(m_Cameras, cameraId, -1, [&](Camera& c) { c.viewType = viewType; });
}

int CMemoryLiveStore::DbGetLiveProfile(ProfileRecord* record) {
    const int rc =
        WithEntry(m_Cameras, record->cameraid, 1, [&](const Camera& c) { *record = c.profiles[1]; });
    // For an unknown camera the record keeps its other fields and only found is cleared.
    if (rc != 0) {
        record->found = 0;
    }
    return rc;
}

int CMemoryLiveStore::DbGetRecordProfile(ProfileRecord* record) {
    const int rc =
        WithEntry(m_Cameras, record->cameraid, 1, [&](const Camera& c) { *record = c.profiles[0]; });
    if (rc != 0) {
        record->found = 0;
    }
    return rc;
}

int CMemoryLiveStore::DbUpdateProfileRtspUrl(int cameraId, int live, const char* rtspurl) {
    return WithEntry(m_Cameras, cameraId, -1,
                     [&](Camera& c) { Copy(c.profiles[live != 0 ? 1 : 0].rtspurl, rtspurl); });
}

int CMemoryLiveStore::DbGetGroupById(int id, GroupRecord* out) {
    return WithEntry(m_Groups, id, 1, [&](const GroupRecord& g) { *out = g; });
}

int CMemoryLiveStore::DbLoadGroupTree(std::vector<std::pair<GroupRecord, std::vector<int>>>* tree) {
    std::lock_guard<std::mutex> lock(m_Lock);
    tree->clear();
    // Gives one entry per group in id order, each listing the ids of cameras with that groupId. A
    // camera whose group was never added appears in no entry.
    for (const auto& [gid, g] : m_Groups) {
        std::vector<int> ids;
        for (const auto& [id, c] : m_Cameras) {
            if (c.groupId == gid) {
                ids.push_back(id);
            }
        }
        tree->emplace_back(g, std::move(ids));
    }
    return 0;
}

int CMemoryLiveStore::DbGetCameraGroupId(int cameraId, int* groupId) {
    return WithEntry(m_Cameras, cameraId, 1, [&](const Camera& c) { *groupId = c.groupId; });
}

int CMemoryLiveStore::DbGetRound(int viewnum, int viewindex, RoundRecord* out) {
    std::lock_guard<std::mutex> lock(m_Lock);
    // Scans rounds in id order, so the lowest id matching both viewnum and viewindex wins.
    for (const auto& [id, r] : m_Rounds) {
        if (r.viewnum == viewnum && r.viewindex == viewindex) {
            *out = r;
            return 0;
        }
    }
    return 1;
}

int CMemoryLiveStore::DbGetRoundById(int id, RoundRecord* out) {
    return WithEntry(m_Rounds, id, 1, [&](const RoundRecord& r) { *out = r; });
}

int CMemoryLiveStore::DbSetRoundEnable(int id, int enable) {
    return WithEntry(m_Rounds, id, -1, [&](RoundRecord& r) { r.enable = enable; });
}

int CMemoryLiveStore::DbSetRoundPosition(int id, int viewnum, int viewindex) {
    return WithEntry(m_Rounds, id, -1, [&](RoundRecord& r) {
        r.viewnum = viewnum;
        r.viewindex = viewindex;
    });
}

int CMemoryLiveStore::DbSaveRound(RoundRecord* rec, int insert) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (rec == nullptr) {
        return -1;
    }
    if (insert != 0) {
        // An insert takes one past the highest id in use, or 1 when there are none: ids 2 and 5
        // give 6. An update of an absent id returns -1 and stores nothing.
        rec->id = m_Rounds.empty() ? 1 : m_Rounds.rbegin()->first + 1;
    } else if (m_Rounds.count(rec->id) == 0) {
        return -1;
    }
    m_Rounds[rec->id] = *rec;
    return 0;
}

}  // namespace live
