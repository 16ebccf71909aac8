/*
 * Supplies the storage check with the running program's free space, clock, cameras, recording
 * calls and the files that are open or waiting to be finished. Free space comes from statvfs
 * unless a test source was set, and that source and the keep-newest window are process-wide and
 * can be replaced from any thread. The settings are read afresh on each call from the live store
 * and the registry. RecordRate estimates a growing file's byte rate, and RecordingBytesPerSecond
 * sums it over the engine's open files.
 */
#include "live/housekeeping/EngineStorageEnv.h"

#include <sys/statvfs.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>

#include "Viewcore.h"
#include "core/common/RecordNames.h"
#include "core/common/RecordRoot.h"
#include "core/common/Registry.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/log/Trace.h"
#include "live/worker/CameraRows.h"
#include "live/worker/LiveStore.h"
#include "record/PendingRecordEnds.h"

namespace live::hk {

namespace {
// Guards only g_Source; FreeSpaceMb copies the source under the lock and calls the copy outside
// it, so a slow source never blocks a replacement.
std::mutex g_SourceLock;
std::function<double(const std::string&)> g_Source;
std::atomic<int> g_KeepNewestSec{kKeepNewestSec};
}  // namespace

void SetKeepNewestSeconds(int seconds) {
    // Any negative value restores the default; 0 is kept as given.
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
    // Counts the blocks free to unprivileged users; for example, 262144 blocks of 4096 bytes give
    // 1024 MB.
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
    // The record directories arrive as one string that RecordRootsFromParam turns into the root
    // list.
    store.DbGetParamString(dirs, sizeof(dirs), kParamRecordDir, kParamDefaultRecordDir);
    s.roots = RecordRootsFromParam(dirs);
    s.floorMb = ParamDefaultInt(kParamFree);
    store.DbGetParamInt(kParamFree, &s.floorMb, s.floorMb);
    CRegistry reg;
    const quint32 policy = reg.ReadDword(RegRoot::CurrentUser, kRegProductKey, kRegDeleteOldFiles, 2);
    // The registry read defaults to 2, and a value above 2 falls back to Quick.
    s.policy = policy <= 2 ? static_cast<OldFilePolicy>(policy) : OldFilePolicy::Quick;
    s.maxFilesPerCheck = kMaxFilesPerCheck;
    s.keepNewestSec = g_KeepNewestSec.load();
    return s;
}

namespace {

// Local time from the name's day8 (year, month, day in characters 0-3, 4-5, 6-7) and time6 (hour,
// minute, second); tm_isdst -1 leaves daylight saving to mktime, and std::stoi throws on fields
// that are not digits.
std::time_t StartOf(const RecordName& r) {
    std::tm t{};
    t.tm_year = std::stoi(r.day8.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(r.day8.substr(4, 2)) - 1;
    t.tm_mday = std::stoi(r.day8.substr(6, 2));
    t.tm_hour = std::stoi(r.time6.substr(0, 2));
    t.tm_min = std::stoi(r.time6.substr(2, 2));
    t.tm_sec = std::stoi(r.time6.substr(4, 2));
    t.tm_isdst = -1;
    return std::mktime(&t);
}

}  // namespace

double RecordRate(const std::string& openPath, std::time_t now) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path open(openPath);
    const std::optional<RecordName> written = ParseRecordName(open.filename().string());
    // Names that cannot be parsed and finished recordings give 0.
    if (!written || written->finished) {
        return 0;
    }
    // The first seconds of a file hold the pre-record buffer: too few to tell the rate by.
    constexpr int kMinSeconds = 5;
    const std::time_t start = StartOf(*written);
    // For example, 12000000 bytes started 60 s ago give 200000 bytes a second; under 5 s, or when
    // the size cannot be read, the folder is searched instead.
    if (const std::uintmax_t size = fs::file_size(open, ec); !ec && now - start >= kMinSeconds) {
        return static_cast<double>(size) / static_cast<double>(now - start);
    }
    // Takes the newest finished file, by write time, of the same camera and camera id that lasts
    // at least 5 s; an unreadable folder leaves the rate at 0.
    fs::file_time_type newest = fs::file_time_type::min();
    double rate = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(open.parent_path(), ec)) {
        const std::optional<RecordName> r = ParseRecordName(e.path().filename().string());
        if (r && r->finished && r->camera == written->camera && r->cameraId == written->cameraId &&
            r->duration >= kMinSeconds && e.is_regular_file(ec) && e.last_write_time(ec) > newest) {
            newest = e.last_write_time(ec);
            rate = static_cast<double>(e.file_size(ec)) / r->duration;
        }
    }
    return rate;
}

double RecordingBytesPerSecond() {
    const std::time_t now = std::time(nullptr);
    double total = 0;
    for (const std::string& path : CIpCameraManager::GetInstance()->GetOpenRecordPaths()) {
        total += RecordRate(path, now);
    }
    return total;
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
    // Before any rows are cached there are no cameras.
    if (rows == nullptr) {
        return ids;
    }
    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    for (const CameraRecord& row : *rows) {
        // A row counts when its status is not "0" and the manager holds a camera with its id.
        if (std::string(row.status) != "0" && manager->GetIpCamera(row.id) != nullptr) {
            ids.push_back(row.id);
        }
    }
    return ids;
}

void CEngineStorageEnv::SuspendRecording(int cameraId) {
    if (CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(cameraId)) {
        // Stops every recording of the camera, then ResetSaveAvi(1), which ResumeRecording
        // reverses with ResetSaveAvi(0); an unknown id is ignored.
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

std::vector<std::string> CEngineStorageEnv::WaitingFiles() {
    std::vector<std::string> paths;
    for (PendingRecordEnd& end : PendingRecordEnds()) {
        // The paths are moved out and the entries are dropped.
        paths.push_back(std::move(end.path));
    }
    return paths;
}

void CEngineStorageEnv::Trace(const std::string& line) {
    // Passing the line as an argument keeps a % in it from being read as a format.
    TraceA(1, "%s", line.c_str());
}

}  // namespace live::hk
