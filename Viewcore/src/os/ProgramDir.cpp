/*
 * Finds the program's base directory. An environment override wins, with trailing slashes trimmed.
 * Otherwise the code uses the directory of the executable, read through /proc/self/exe, and falls
 * back to the working directory.
 */
#include "os/ProgramDir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string OsProgramDir() {
    if (const char* home = std::getenv("ZTX_HOME"); home != nullptr && *home != '\0') {
        std::string dir(home);
        // The loop stops at one character, so "/" itself stays "/".
        while (dir.size() > 1 && dir.back() == '/') {
            dir.pop_back();
        }
        return dir;
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::filesystem::current_path(ec).string();
    }
    return exe.parent_path().string();
}

std::string OsProgramPath(const std::string& name) {
    return OsProgramDir() + "/" + name;
}
