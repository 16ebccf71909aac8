#pragma once

#include <mutex>
#include <string>

// The text log: "<program folder>/Logs/ovlog<Y>-<MM>-<DD> <hh>-<mm>-<ss>.txt", one line per
// trace, a new file after kMaxLines lines. Opening a file removes the folder's non-.txt files
// and the logs of earlier months. Reached through TraceA/TraceW (app/log/Trace.h).
class CLogFile {
public:
    static constexpr int kMaxLines = 102400;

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

private:
    bool OpenLocked();
    void RemoveOldFiles(const std::string& folder) const;

    mutable std::mutex m_lock;
    bool m_bOpened = false;
    int m_nLines = 0;
    int m_nMaxLines = kMaxLines;
    std::string m_strPath;
};

// The program's one log object.
CLogFile& GetLogFile();

// Creates every missing component of path; false for an empty path or a failure.
bool MakeDirectoryPath(const char* path);
