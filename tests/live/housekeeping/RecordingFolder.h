// The recordings below a test's recording folder and the cameras that record into it, shared by
// the housekeeping page tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "camera/IpCamera.h"
#include "core/db/Db.h"
#include "core/schedule/ScheduleModel.h"
#include "manager/IpCameraManager.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/support/EventRows.h"
#include "users/log/LogWriter.h"

namespace hktest {

namespace fs = std::filesystem;

inline std::vector<fs::path> Recordings(const std::string& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() == ".avi") {
            out.push_back(it->path());
        }
    }
    return out;
}

// "<name>+<id>_<yyyymmdd>-<hhmmss>_<type>_<seconds>.avi": the name of a closed recording.
inline bool HasDurationName(const fs::path& file) {
    static const std::regex finished(R"(.+\+\d+_\d{8}-\d{6}_\d+_\d+\.avi)");
    return std::regex_match(file.filename().string(), finished);
}

// A file of the given size whose last write is at written.
inline void WriteFile(const std::string& path, std::size_t bytes, std::time_t written) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    const timespec times[2] = {{written, 0}, {written, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The event log's rows about recording in the order written: (event, detail).
inline std::vector<std::pair<int, std::string>> RecordingRows() {
    return EventRowsOf(kLogEventRecordingStopped, kLogEventRecordingResumed);
}

inline int AddRecordingCamera(const std::string& url, const char* name, int viewindex = 0) {
    const int id =
        ztx::test::AddTestCamera({.name = name, .viewindex = viewindex, .url = url, .webPorts = true});
    // Recorded all day, every day, as the record schedule dialog stores it.
    const int fullDay[7] = {1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(SaveWeekSchedule(id, kTemplateRecord, fullDay), 0);
    EXPECT_EQ(DbSetCameraRecordEnable(id, 1), 0);
    return id;
}

struct SeenFile {
    std::uintmax_t bytes = 0;
    std::time_t written = 0;
};

// Finished recordings (names with a duration) below root by path, with size and last write.
inline std::map<std::string, SeenFile> FinishedRecordings(const std::string& root) {
    std::map<std::string, SeenFile> out;
    for (const fs::path& p : Recordings(root)) {
        struct stat st {};
        if (HasDurationName(p) && ::stat(p.c_str(), &st) == 0) {
            out[p.string()] = {static_cast<std::uintmax_t>(st.st_size), st.st_mtime};
        }
    }
    return out;
}

// Whether every camera of ids has a recording open.
inline bool AllWriting(const std::vector<int>& ids) {
    return std::all_of(ids.begin(), ids.end(), [](int id) {
        CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(id);
        return cam != nullptr && !cam->GetAviRecordPath().empty();
    });
}

// At the end of a check: counts, per camera, the checks in a row that ended with the camera
// streaming but without an open file, once the folder has filled, and keeps the longest run.
inline void CountChecksWithoutAFile(const std::vector<int>& ids, bool filled, std::map<int, int>& run,
                                    int& worstRun) {
    for (int id : ids) {
        CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(id);
        const bool streaming = cam != nullptr && cam->IsMainVideoOpenSuc();
        const bool writing = cam != nullptr && !cam->GetAviRecordPath().empty();
        run[id] = filled && streaming && !writing ? run[id] + 1 : 0;
        worstRun = std::max(worstRun, run[id]);
    }
}

}  // namespace hktest
