// A recording tree written with the engine's own naming, for the search tests and the bench.
#pragma once

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "Viewcore.h"

namespace ztx::test {

inline std::tm Day(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = hh;
    t.tm_min = mm;
    t.tm_sec = ss;
    return t;
}

// Writes one recording as the engine names it: finished with seconds > 0, unfinished with
// seconds < 0, "_0" with seconds == 0. bytes 0 makes an empty file. Returns the file name.
inline std::string WriteRecording(const std::string& root, const std::string& camera, int id,
                                  const std::tm& t, int type, int seconds, size_t bytes = 16) {
    const std::string folder = RecordDayFolderPath(CameraFolderPath(root, camera, id), t);
    std::filesystem::create_directories(folder);
    std::string path = folder + "/" + RecordFileName(camera, id, t, type);
    if (seconds >= 0) {
        path = FinishedRecordPath(path, seconds);
    }
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    return std::filesystem::path(path).filename().string();
}

}  // namespace ztx::test
