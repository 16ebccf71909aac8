/*
 * Holds the program-wide live store and forwards each CDbLiveStore call to the settings database's
 * global function of the same name. LiveStore() returns the installed store, or the static
 * database store when none is installed. SetLiveStore swaps the store and drops the cached camera
 * rows. The three camera-row setters drop those rows after every write, and DbGetCameras turns the
 * database's heap array into a vector.
 */
#include "live/worker/DbLiveStore.h"

#include <atomic>

#include "core/db/Db.h"
#include "live/worker/CameraRows.h"

namespace live {

namespace {
// The installed store, read atomically by LiveStore(); null means the default g_DbStore below.
std::atomic<CLiveStore*> g_pStore{nullptr};
// Owns the installed store, so the pointer in g_pStore stays valid until the next SetLiveStore
// replaces it.
std::unique_ptr<CLiveStore> g_Owned;
CDbLiveStore g_DbStore;
}  // namespace

CLiveStore& LiveStore() {
    CLiveStore* s = g_pStore.load();
    return s != nullptr ? *s : g_DbStore;
}

void SetLiveStore(std::unique_ptr<CLiveStore> store) {
    // The new pointer is published before the move destroys the old owned store. A null store sets
    // g_pStore back to null, so LiveStore() falls back to g_DbStore.
    g_pStore = store.get();
    g_Owned = std::move(store);
    // Rows cached from the previous store no longer apply, so they are dropped.
    InvalidateCameraRows();
}

int CDbLiveStore::DbGetParamInt(const char* key, int* out, int defaultValue) {
    return ::DbGetParamInt(key, out, defaultValue);
}
int CDbLiveStore::DbSetParamInt(const char* key, int value) {
    return ::DbSetParamInt(key, value);
}
int CDbLiveStore::DbGetParamString(char* buffer, int size, const char* key, const char* defaultText) {
    return ::DbGetParamString(buffer, size, key, defaultText);
}
int CDbLiveStore::DbGetRecordLengthIndex() {
    return ::DbGetRecordLengthIndex();
}
int CDbLiveStore::DbGetCameras(int order, std::vector<CameraRecord>* out) {
    out->clear();
    CameraRecord* cams = nullptr;
    int count = 0;
    // The database allocates the array. On success with a non-null array, count records are
    // copied. The array is freed with delete[] whatever rc is, and on failure the caller keeps the
    // empty vector.
    const int rc = ::DbGetCameras(order, &cams, &count);
    if (rc == 0 && cams != nullptr) {
        out->assign(cams, cams + count);
    }
    delete[] cams;
    return rc;
}
int CDbLiveStore::DbGetCameraById(int id, CameraRecord* out) {
    return ::DbGetCameraById(id, out);
}
int CDbLiveStore::DbSetCameraStatus(int id, int status) {
    // The write comes first; the cached camera rows are dropped even when rc reports a failure.
    const int rc = ::DbSetCameraStatus(id, status);
    InvalidateCameraRows();
    return rc;
}
int CDbLiveStore::DbSetCameraViewIndex(int id, int viewIndex) {
    const int rc = ::DbSetCameraViewIndex(id, viewIndex);
    InvalidateCameraRows();
    return rc;
}
int CDbLiveStore::DbSetCameraAudio(int id, int audio) {
    const int rc = ::DbSetCameraAudio(id, audio);
    InvalidateCameraRows();
    return rc;
}
int CDbLiveStore::DbGetDeviceByCameraId(int cameraId, DeviceRecord* out) {
    return ::DbGetDeviceByCameraId(cameraId, out);
}
int CDbLiveStore::DbGetDeviceViewType(int cameraId, int* viewType) {
    return ::DbGetDeviceViewType(cameraId, viewType);
}
int CDbLiveStore::DbSetDeviceViewType(int cameraId, int viewType) {
    return ::DbSetDeviceViewType(cameraId, viewType);
}
int CDbLiveStore::DbGetLiveProfile(ProfileRecord* record) {
    return ::DbGetLiveProfile(record);
}
int CDbLiveStore::DbGetRecordProfile(ProfileRecord* record) {
    return ::DbGetRecordProfile(record);
}
int CDbLiveStore::DbUpdateProfileRtspUrl(int cameraId, int live, const char* rtspurl) {
    return ::DbUpdateProfileRtspUrl(cameraId, live, rtspurl);
}
int CDbLiveStore::DbGetGroupById(int id, GroupRecord* out) {
    return ::DbGetGroupById(id, out);
}
int CDbLiveStore::DbLoadGroupTree(std::vector<std::pair<GroupRecord, std::vector<int>>>* tree) {
    return ::DbLoadGroupTree(tree);
}
int CDbLiveStore::DbGetCameraGroupId(int cameraId, int* groupId) {
    return ::DbGetCameraGroupId(cameraId, groupId);
}
int CDbLiveStore::DbGetRound(int viewnum, int viewindex, RoundRecord* out) {
    return ::DbGetRound(viewnum, viewindex, out);
}
int CDbLiveStore::DbGetRoundById(int id, RoundRecord* out) {
    return ::DbGetRoundById(id, out);
}
int CDbLiveStore::DbSetRoundEnable(int id, int enable) {
    return ::DbSetRoundEnable(id, enable);
}
int CDbLiveStore::DbSetRoundPosition(int id, int viewnum, int viewindex) {
    return ::DbSetRoundPosition(id, viewnum, viewindex);
}

int CDbLiveStore::DbSaveRound(RoundRecord* rec, int insert) {
    return ::DbSaveRound(rec, insert);
}

}  // namespace live
