#include "live/housekeeping/EngineStorageEnv.h"

#include <sys/statvfs.h>

#include <atomic>
#include <mutex>

#include "Viewcore.h"
#include "core/common/RecordRoot.h"
#include "core/common/Registry.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/log/Trace.h"
#include "live/worker/CameraRows.h"
#include "live/worker/LiveStore.h"

namespace live::hk {

namespace {
std::mutex g_SourceLock;
std::function<double(const std::string&)> g_Source;
std::atomic<int> g_KeepNewestSec{kKeepNewestSec};
}  // namespace

void SetKeepNewestSeconds(int seconds) {
    g_KeepNewestSec = seconds < 0 ? kKeepNewestSec : seconds;
}

void SetFreeSpaceSource(std::function<double(const std::string&)> source) {
    std::lock_guard<std::mutex> lock(g_SourceLock);
    g_Source = std::move(source);
}

double FreeSpaceMb(const std::string& path) {
    std::function<double(const std::string&)> source;
    {
        std::lock_guard<std::mutex> lock(g_SourceLock);
        source = g_Source;
    }
    if (source) {
        return source(path);
    }
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize) / 1048576.0;
}

StorageSettings ReadStorageSettings() {
    StorageSettings s;
    char dirs[4096] = {};
    CLiveStore& store = LiveStore();
    store.DbGetParamString(dirs, sizeof(dirs), kParamRecordDir, kParamDefaultRecordDir);
    s.roots = RecordRootsFromParam(dirs);
    s.floorMb = ParamDefaultInt(kParamFree);
    store.DbGetParamInt(kParamFree, &s.floorMb, s.floorMb);
    CRegistry reg;
    const quint32 policy = reg.ReadDword(RegRoot::CurrentUser, kRegProductKey, kRegDeleteOldFiles, 2);
    s.policy = policy <= 2 ? static_cast<OldFilePolicy>(policy) : OldFilePolicy::Quick;
    s.maxFilesPerCheck = kMaxFilesPerCheck;
    s.keepNewestSec = g_KeepNewestSec.load();
    return s;
}

double CEngineStorageEnv::FreeMb(const std::string& root) {
    return FreeSpaceMb(root);
}

std::time_t CEngineStorageEnv::Now() {
    return std::time(nullptr);
}

std::vector<int> CEngineStorageEnv::RecordingCameras() {
    std::vector<int> ids;
    const CameraRows rows = CachedCameraRows();
    if (rows == nullptr) {
        return ids;
    }
    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    for (const CameraRecord& row : *rows) {
        if (std::string(row.status) != "0" && manager->GetIpCamera(row.id) != nullptr) {
            ids.push_back(row.id);
        }
    }
    return ids;
}

void CEngineStorageEnv::SuspendRecording(int cameraId) {
    if (CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(cameraId)) {
        cam->StopSaveAvi(kRecordAll);
        cam->ResetSaveAvi(1);
    }
}

void CEngineStorageEnv::ResumeRecording(int cameraId) {
    if (CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(cameraId)) {
        cam->ResetSaveAvi(0);
    }
}

void CEngineStorageEnv::SetSaveDir(int cameraId, const std::string& root) {
    if (CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(cameraId)) {
        cam->SetSaveDir(root);
    }
}

std::vector<std::string> CEngineStorageEnv::OpenFiles() {
    return CIpCameraManager::GetInstance()->GetOpenRecordPaths();
}

void CEngineStorageEnv::Trace(const std::string& line) {
    TraceA(1, "%s", line.c_str());
}

}  // namespace live::hk
