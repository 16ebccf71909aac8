// Lines are cut to their field sizes on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

#include "log/DebugLog.h"

#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>

#include "os/ProgramDir.h"

DebugLogWriter g_CameraLogWriter{};
DebugLogWriter g_MotionLogWriter{};

namespace {
// One lock for both writers: they share the file, and a rotation must not run while the other
// writer appends.
std::mutex& LogLock() {
    static std::mutex m;
    return m;
}

std::atomic<long long> g_maxBytes{10ll << 20};

// The process that last rolled the files over (guarded by LogLock). The files roll over once per
// process, at its first line of either writer: a second roll-over would delete the log of the
// session before, which after a crash is the one that tells what happened. A forked child is a
// process of its own.
pid_t g_rolledBy = 0;

// A full log becomes the old one, so the two files never hold more than twice the limit
// however long the program runs.
void RollOverWhenFull(const char* path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || static_cast<long long>(size) < g_maxBytes.load()) {
        return;
    }
    const std::filesystem::path full(path);
    std::filesystem::rename(full, full.parent_path() / "zpl_old.log", ec);
}

int DebugLogV(DebugLogWriter* writer, const char* format, va_list ap) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tmv{};
    const time_t secs = tv.tv_sec;
    localtime_r(&secs, &tmv);
    char when[64];
    std::snprintf(when, sizeof when, "%d-%02d-%02d %02d:%02d:%02d:%03d", tmv.tm_year + 1900, tmv.tm_mon + 1,
                  tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, static_cast<int>(tv.tv_usec / 1000));
    char msg[1024];
    std::vsnprintf(msg, sizeof msg, format, ap);
    char line[1024];
    const int n = std::snprintf(line, sizeof line, "%s[debug]=====%s=====\n", when, msg);
    if (n >= static_cast<int>(sizeof line)) {
        // A cut line still ends its line, so the next one does not run into it.
        line[sizeof line - 2] = '\n';
    }
    std::fputs(line, stderr);

    std::lock_guard lock(LogLock());
    if (writer->szPath[0] == '\0' && DebugLogInit(writer) != 0) {
        return -1;
    }
    const int r = AppendToFile(writer->szPath, line);
    if (r == 0) {
        RollOverWhenFull(writer->szPath);
    }
    return r;
}
}  // namespace

int DebugLogInit(DebugLogWriter* writer) {
    const std::string dir = OsProgramDir();
    const std::string newPath = dir + "/zpl_new.log";
    const std::string oldPath = dir + "/zpl_old.log";
    if (newPath.size() >= sizeof writer->szPath) {
        return -1;
    }
    if (g_rolledBy != ::getpid()) {
        g_rolledBy = ::getpid();
        std::error_code ec;
        std::filesystem::remove(oldPath, ec);
        if (std::filesystem::exists(newPath, ec)) {
            std::filesystem::rename(newPath, oldPath, ec);
        }
    }
    std::snprintf(writer->szPath, sizeof writer->szPath, "%s", newPath.c_str());
    return 0;
}

void DebugLogSetMaxBytes(long long bytes) {
    g_maxBytes = bytes > 0 ? bytes : 1;
}

int AppendToFile(const char* path, const char* text) {
    FILE* f = std::fopen(path, "a+");
    if (f == nullptr) {
        return -1;
    }
    std::fputs(text, f);
    std::fclose(f);
    return 0;
}

int DebugLogTo(DebugLogWriter* writer, const char*, int, const char*, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int r = DebugLogV(writer, format, ap);
    va_end(ap);
    return r;
}

int DebugLog(const char*, int, const char*, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int r = DebugLogV(&g_CameraLogWriter, format, ap);
    va_end(ap);
    return r;
}
