#pragma once

// What ffprobe, as a reader, says of a recorded file. Test threads.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "fixtures/Process.h"

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// ffprobe's durations of a file's video and sound streams (seconds, -1 when missing or unknown).
inline std::pair<double, double> StreamDurations(const std::string& avi) {
    const std::string log = avi + ".streams";
    ztx::fixtures::RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,duration", "-of", "csv=p=0", avi},
        log);
    std::pair<double, double> out{-1, -1};
    std::istringstream in(ReadFile(log));
    for (std::string line; std::getline(in, line);) {
        const auto comma = line.find(',');
        const char* value = comma != std::string::npos ? line.c_str() + comma + 1 : "N/A";
        const double seconds = std::strncmp(value, "N/A", 3) != 0 ? std::atof(value) : -1;
        (line.rfind("video", 0) == 0 ? out.first : out.second) = seconds;
    }
    return out;
}
