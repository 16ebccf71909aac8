/*
 * Writes time-stamped trace lines to a text file under the program's Logs folder, with one mutex
 * guarding every member. The constructor opens the first file. Write appends one line per call,
 * reopening the file by path each time. After the line limit is reached, it opens a fresh file,
 * which first prunes the folder. Open and Write both take the lock and share OpenLocked, so a
 * roll-over runs under the lock that Write already holds.
 */
#include "app/log/LogFile.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/text/Utf8.h"
#include "os/ProgramDir.h"

namespace fs = std::filesystem;

namespace {

struct LocalStamp {
    std::tm tm{};
    int millis = 0;
};

// Splits wall-clock time into local calendar fields plus the milliseconds of the current second.
// localtime_r fills the caller's struct, so no shared static result is involved.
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

// Returns the directory check, not the result of create_directories, so a folder that already
// exists counts as success. Errors land in ec and never throw.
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

// The caller must hold m_lock. On any failure this returns false and leaves m_strPath and
// m_bOpened as they were, so a failed roll-over keeps writing to the previous file.
bool CLogFile::OpenLocked() {
    const std::string folder = OsProgramPath("Logs");
    if (!MakeDirectoryPath(folder.c_str()))
        return false;
    RemoveOldFiles(folder);

    const LocalStamp now = Now();
    char name[64];
    std::snprintf(name, sizeof(name), "ovlog%d-%02d-%02d %02d-%02d-%02d", now.tm.tm_year + 1900,
                  now.tm.tm_mon + 1, now.tm.tm_mday, now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec);
    // A roll-over within the same second must not truncate the file just filled.
    std::string path = folder + "/" + name + ".txt";
    std::error_code ec;
    // The first candidate has no suffix. Later candidates try name-2, name-3 and so on until a
    // path is free.
    for (int n = 2; fs::exists(path, ec); ++n) {
        path = folder + "/" + name + "-" + std::to_string(n) + ".txt";
    }
    // Mode w creates the file empty. It is closed at once because every Write reopens it by path.
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return false;
    std::fclose(f);
    m_strPath = path;
    m_bOpened = true;
    return true;
}

// Deletes every non-directory whose name lacks .txt, and every .txt file whose stamp sorts before
// the current year-month. Directories are skipped, and removal errors are ignored.
void CLogFile::RemoveOldFiles(const std::string& folder) const {
    const LocalStamp now = Now();
    char month[16];
    std::snprintf(month, sizeof(month), "%d-%02d", now.tm.tm_year + 1900, now.tm.tm_mon + 1);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec))
            continue;
        const std::string name = it->path().filename().string();
        bool remove = name.find(".txt") == std::string::npos;
        if (!remove) {
            // With the ovlog prefix dropped, the zero-padded stamp compares lexically with the
            // year-month string. Files from an earlier month sort lower. Files from the current
            // month share that prefix but are longer, so they sort higher and are kept.
            const std::string stamp = name.rfind("ovlog", 0) == 0 ? name.substr(5) : name;
            remove = stamp < month;
        }
        if (remove) {
            std::error_code rmEc;
            fs::remove(it->path(), rmEc);
        }
    }
}

void CLogFile::Write(const char* text) {
    if (text == nullptr)
        return;
    std::lock_guard lock(m_lock);
    if (!m_bOpened)
        return;
    // The pre-increment counts this line. With a limit of 2, the first Write leaves the count at
    // 1. The second reaches 2, opens a new file and resets the count to 0, so the line that
    // triggered the roll goes into the new file.
    if (++m_nLines >= m_nMaxLines) {
        OpenLocked();
        m_nLines = 0;
    }
    const LocalStamp now = Now();
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "%d-%02d-%02d %02d:%02d:%02d:%03d ", now.tm.tm_year + 1900,
                  now.tm.tm_mon + 1, now.tm.tm_mday, now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec,
                  now.millis);
    std::string line = std::string(stamp) + text;
    // At most 1023 bytes, and a cut line still ends its line.
    if (line.size() > 1023) {
        line.resize(Utf8CutLength(line, 1022));
        line += '\n';
    }
    // No handle stays open between calls, and a failed open drops the line without notice.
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

void CLogFile::SetMaxLines(int lines) {
    std::lock_guard lock(m_lock);
    // Values below 2 become 2. The count restarts, so the next roll comes after the new limit.
    m_nMaxLines = lines > 1 ? lines : 2;
    m_nLines = 0;
}

CLogFile& GetLogFile() {
    static CLogFile logFile;
    return logFile;
}
