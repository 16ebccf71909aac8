#include "live/housekeeping/EngineStorageEnv.h"

#include <sys/statvfs.h>

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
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

namespace {

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<camera>+<id>_<yyyymmdd>-<hhmmss>_<type>[_<seconds>[(<copy>)]].avi", read from the right (the
// camera name may hold anything): the part up to the start stamp, the start, and the length (-1
// while the file is written). False for any other name.
bool ReadRecordName(std::string name, std::string* prefix, std::time_t* start, int* seconds) {
    if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, kRecordExt) != 0) {
        return false;
    }
    name.resize(name.size() - 4);
    if (!name.empty() && name.back() == ')') {
        name.resize(name.rfind('(') == std::string::npos ? 0 : name.rfind('('));
    }
    std::vector<std::string> parts;
    for (int i = 0; i < 3; ++i) {
        const std::size_t cut = name.rfind('_');
        if (cut == std::string::npos) {
            return false;
        }
        parts.push_back(name.substr(cut + 1));
        name.resize(cut);
        if (parts.back().size() == 15 && parts.back()[8] == '-') {
            break;
        }
    }
    const std::string& stamp = parts.back();
    if (parts.size() < 2 || stamp.size() != 15 || !AllDigits(stamp.substr(0, 8)) ||
        !AllDigits(stamp.substr(9)) || !AllDigits(parts[parts.size() - 2]) ||
        (parts.size() == 3 && !AllDigits(parts[0]))) {
        return false;
    }
    std::tm t{};
    t.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(stamp.substr(4, 2)) - 1;
    t.tm_mday = std::stoi(stamp.substr(6, 2));
    t.tm_hour = std::stoi(stamp.substr(9, 2));
    t.tm_min = std::stoi(stamp.substr(11, 2));
    t.tm_sec = std::stoi(stamp.substr(13, 2));
    t.tm_isdst = -1;
    *prefix = name + "_";
    *start = std::mktime(&t);
    *seconds = parts.size() == 3 ? std::stoi(parts[0]) : -1;
    return true;
}

}  // namespace

double RecordRate(const std::string& openPath, std::time_t now) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path open(openPath);
    std::string prefix;
    std::time_t start = 0;
    int seconds = 0;
    if (!ReadRecordName(open.filename().string(), &prefix, &start, &seconds) || seconds >= 0) {
        return 0;
    }
    // The first seconds of a file hold the pre-record buffer: too few to tell the rate by.
    constexpr int kMinSeconds = 5;
    if (const std::uintmax_t size = fs::file_size(open, ec); !ec && now - start >= kMinSeconds) {
        return static_cast<double>(size) / static_cast<double>(now - start);
    }
    fs::file_time_type newest = fs::file_time_type::min();
    double rate = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(open.parent_path(), ec)) {
        std::string camera;
        std::time_t begun = 0;
        int length = 0;
        if (ReadRecordName(e.path().filename().string(), &camera, &begun, &length) && camera == prefix &&
            length >= kMinSeconds && e.is_regular_file(ec) && e.last_write_time(ec) > newest) {
            newest = e.last_write_time(ec);
            rate = static_cast<double>(e.file_size(ec)) / length;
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
