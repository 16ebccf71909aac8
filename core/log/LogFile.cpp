/*
 * Keeps the text log as files in the program's Logs folder: opening prunes the folder and creates
 * an empty file named for the local start time, and each write appends one time-stamped line to
 * the current file. One mutex guards all state; OpenLocked serves both Open and the roll-over
 * inside Write, which already holds that mutex.
 */
#include "core/log/LogFile.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/text/Utf8.h"
#include "os/ProgramDir.h"

namespace fs = std::filesystem;

namespace {

struct LocalStamp {
    std::tm tm{};
    int millis = 0;
};

LocalStamp Now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    LocalStamp s;
    const time_t secs = tv.tv_sec;
    localtime_r(&secs, &s.tm);
    s.millis = static_cast<int>(tv.tv_usec / 1000);
    return s;
}

}  // namespace

// Succeeds when the folder exists afterwards, also when it already existed; the result of
// is_directory decides, not the error from create_directories.
bool MakeDirectoryPath(const char* path) {
    if (path == nullptr || *path == '\0')
        return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

CLogFile::CLogFile() {
    Open();
}

bool CLogFile::Open() {
    std::lock_guard lock(m_lock);
    return OpenLocked();
}

bool CLogFile::OpenLocked() {
    const std::string folder = OsProgramPath("Logs");
    if (!MakeDirectoryPath(folder.c_str()))
        return false;
    // Pruning runs before the folder is listed below, so the serial is chosen among the files that
    // survive it.
    RemoveOldFiles(folder);

    const LocalStamp now = Now();
    char name[64];
    std::snprintf(name, sizeof(name), "ovlog%d-%02d-%02d %02d-%02d-%02d", now.tm.tm_year + 1900,
                  now.tm.tm_mon + 1, now.tm.tm_mday, now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec);
    // A roll-over within the same second must not truncate the file just filled, and a later
    // file of that second takes a higher serial than every one there (the clean-up may have
    // freed a lower one), so that names keep their order.
    int highest = 0;
    const std::string base = name;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string other = it->path().filename().string();
        if (other == base + ".txt") {
            highest = std::max(highest, 1);
        } else if (other.rfind(base + "-", 0) == 0) {
            // A name such as "<base>-3.txt" yields 3; with "<base>.txt" and "<base>-2.txt"
            // present, the new file becomes "<base>-3.txt".
            highest = std::max(highest, std::atoi(other.c_str() + base.size() + 1));
        }
    }
    const std::string path =
        folder + "/" + base + (highest == 0 ? std::string() : "-" + std::to_string(highest + 1)) + ".txt";
    // Mode "w" creates the file empty, and it is closed because Write reopens it for each line. On
    // failure the previous path and opened state stay, so lines keep going to the old file.
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return false;
    std::fclose(f);
    m_strPath = path;
    m_bOpened = true;
    return true;
}

void CLogFile::RemoveOldFiles(const std::string& folder) const {
    const LocalStamp now = Now();
    char month[16];
    std::snprintf(month, sizeof(month), "%d-%02d", now.tm.tm_year + 1900, now.tm.tm_mon + 1);
    std::error_code ec;
    struct Log {
        std::string stamp;  // "ovlog<date> <time>"
        int serial = 1;     // 2, 3, ... for later files of the same second
        std::string name;
        std::uintmax_t size = 0;
    };
    std::vector<Log> logs;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec))
            continue;
        const std::string name = it->path().filename().string();
        // Non-.txt files go. A .txt name, minus any "ovlog" prefix, is compared as text with this
        // month's "YYYY-MM", so earlier months sort below it and this month's longer stamps do
        // not.
        bool remove = name.find(".txt") == std::string::npos;
        if (!remove) {
            const std::string stamp = name.rfind("ovlog", 0) == 0 ? name.substr(5) : name;
            remove = stamp < month;
        }
        if (remove) {
            std::error_code rmEc;
            fs::remove(it->path(), rmEc);
        } else if (name.rfind("ovlog", 0) == 0) {
            std::error_code sizeEc;
            const std::uintmax_t size = it->file_size(sizeEc);
            Log log{name.substr(0, name.rfind(".txt")), 1, name, sizeEc ? 0 : size};
            constexpr std::size_t kStampLength = 24;  // "ovlog" + "YYYY-MM-DD hh-mm-ss"
            // A name longer than the stamp with '-' right after it carries a serial: "<stamp>-3"
            // gives serial 3 and the bare stamp, so same-second files sort by number.
            if (log.stamp.size() > kStampLength + 1 && log.stamp[kStampLength] == '-') {
                log.serial = std::atoi(log.stamp.c_str() + kStampLength + 1);
                log.stamp.resize(kStampLength);
            }
            logs.push_back(std::move(log));
        }
    }
    // Names carry the time of their start (and a serial within one second), so they sort oldest
    // first; room is left for the new file.
    std::sort(logs.begin(), logs.end(), [](const Log& a, const Log& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.serial < b.serial;
    });
    std::uintmax_t total = 0;
    for (const Log& log : logs)
        total += log.size;
    std::size_t drop = 0;
    // Drops the oldest files until the kept ones plus the new file fit the count and the bytes fit
    // kMaxBytes. With 25 logs and a limit of 20, drop reaches 6 and 19 remain.
    while (drop < logs.size() &&
           (logs.size() - drop + 1 > std::size_t(std::max(m_nMaxFiles, 1)) || total > kMaxBytes)) {
        std::error_code rmEc;
        fs::remove(fs::path(folder) / logs[drop].name, rmEc);
        total -= logs[drop].size;
        ++drop;
    }
}

void CLogFile::Write(const char* text) {
    if (text == nullptr)
        return;
    std::lock_guard lock(m_lock);
    if (!m_bOpened)
        return;
    // The counter is reset after the roll-over, and the current line lands in the new file
    // uncounted. With a limit of 3, the first file gets 2 lines and each later file gets 3.
    if (++m_nLines >= m_nMaxLines) {
        OpenLocked();
        m_nLines = 0;
    }
    const LocalStamp now = Now();
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "%d-%02d-%02d %02d:%02d:%02d:%03d ", now.tm.tm_year + 1900,
                  now.tm.tm_mon + 1, now.tm.tm_mday, now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec,
                  now.millis);
    // Write adds no newline of its own; the trace functions pass text that already ends in one.
    std::string line = std::string(stamp) + text;
    // At most 1023 bytes, and a cut line still ends its line.
    if (line.size() > 1023) {
        line.resize(Utf8CutLength(line, 1022));
        line += '\n';
    }
    FILE* f = std::fopen(m_strPath.c_str(), "a");
    if (f == nullptr)
        return;
    std::fputs(line.c_str(), f);
    std::fclose(f);
}

bool CLogFile::IsOpened() const {
    std::lock_guard lock(m_lock);
    return m_bOpened;
}

std::string CLogFile::GetPath() const {
    std::lock_guard lock(m_lock);
    return m_strPath;
}

void CLogFile::SetMaxFiles(int files) {
    std::lock_guard lock(m_lock);
    m_nMaxFiles = files > 1 ? files : 1;
}

void CLogFile::SetMaxLines(int lines) {
    std::lock_guard lock(m_lock);
    m_nMaxLines = lines > 1 ? lines : 2;
    m_nLines = 0;
}

CLogFile& GetLogFile() {
    // Built on the first call, which also opens the first file; C++ runs this initialization once,
    // even when threads race.
    static CLogFile logFile;
    return logFile;
}
