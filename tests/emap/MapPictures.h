// Map pictures generated with the ffmpeg CLI and cached with the other fixtures (shared by the
// tests and the benchmark; written under a temporary name, then renamed).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixtures/MediaClips.h"
#include "fixtures/Process.h"

namespace emaptest {

// ffmpeg's testsrc2 picture of the given size as one file; pixFmt e.g. "rgb24", "pal8".
inline std::string MakePicture(int width, int height, const std::string& ext, const std::string& pixFmt) {
    namespace fs = std::filesystem;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string path = ztx::fixtures::FixtureCacheDir() + "/map-" + size + "-" + pixFmt + "." + ext;
    std::error_code ec;
    if (fs::exists(path, ec)) {
        return path;
    }
    const std::string part = path + ".part" + std::to_string(getpid()) + "." + ext;
    if (ztx::fixtures::RunProgram({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                   "testsrc2=s=" + size, "-frames:v", "1", "-pix_fmt", pixFmt, part},
                                  path + ".log") != 0) {
        fs::remove(part, ec);
        return {};
    }
    fs::rename(part, path, ec);
    return ec ? std::string() : path;
}

// The 8000 x 6000 floor plan: an 8-bit BMP (48 MB, under the 100 MB import limit).
inline std::string MakeLargeBmp() {
    return MakePicture(8000, 6000, "bmp", "pal8");
}

}  // namespace emaptest
