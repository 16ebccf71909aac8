#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// The text log: "<program folder>/Logs/ovlog<Y>-<MM>-<DD> <hh>-<mm>-<ss>.txt", one line per
// trace, a new file after kMaxLines lines. Opening a file removes the folder's non-.txt files,
// the logs of earlier months and, oldest first, the logs beyond kMaxFiles files or kMaxBytes in
// all, so a camera that comes and goes all day cannot fill the disk. Reached through
// TraceA/TraceW (core/log/Trace.h) from any thread.
class CLogFile {
public:
    static constexpr int kMaxLines = 102400;
    static constexpr int kMaxFiles = 20;
    static constexpr std::uintmax_t kMaxBytes = 200ull * 1024 * 1024;

    CLogFile();
    virtual ~CLogFile() = default;

    // Creates the Logs folder and a new, empty file; false when the folder cannot be made.
    bool Open();
    // Appends one line with a time stamp; dropped while no file was created.
    void Write(const char* text);

    bool IsOpened() const;
    std::string GetPath() const;
    // Lines per file; tests lower it to see a roll-over.
    void SetMaxLines(int lines);
    // Log files kept, the new one included; tests lower it.
    void SetMaxFiles(int files);

private:
    bool OpenLocked();
    void RemoveOldFiles(const std::string& folder) const;

    mutable std::mutex m_lock;
    bool m_bOpened = false;
    int m_nLines = 0;
    int m_nMaxLines = kMaxLines;
    int m_nMaxFiles = kMaxFiles;
    std::string m_strPath;
};

// The program's one log object.
CLogFile& GetLogFile();

// Creates every missing component of path; false for an empty path or a failure.
bool MakeDirectoryPath(const char* path);
