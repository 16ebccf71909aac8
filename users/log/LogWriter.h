#pragma once

// The event log and alarm log rows of table log. One object, GetLogWriter(), made in main().
//
//   GetLogWriter().SetUserName("admin");                     // at login
//   GetLogWriter().WriteLog(kLogTypeEvent, kLogEventAdd, kLogObjectCamera, deviceNameUtf8, nullptr);
//   GetLogWriter().WriteLogW(kLogTypeAlarm, kLogEventMotion, kLogObjectCamera, L"Door", nullptr);
//
// Texts are UTF-8; results 0 stored, -1 not stored.

#include <mutex>
#include <string>

constexpr int kLogTypeEvent = 0;
constexpr int kLogTypeAlarm = 1;

constexpr int kLogEventLogin = 0;
constexpr int kLogEventLogout = 1;
constexpr int kLogEventLock = 2;
constexpr int kLogEventUnlock = 3;
constexpr int kLogEventAdd = 4;
constexpr int kLogEventDelete = 5;
constexpr int kLogEventModify = 6;
constexpr int kLogEventMotion = 7;
// Recording of every camera stopped because its folder has no room, and started again.
constexpr int kLogEventRecordingStopped = 8;
constexpr int kLogEventRecordingResumed = 9;
// A camera's streams stopped opening (detail: its name and why), however often they are retried,
// and opened again.
constexpr int kLogEventConnectionLost = 10;
constexpr int kLogEventConnectionBack = 11;

constexpr int kLogObjectNone = -1;
constexpr int kLogObjectCamera = 0;
constexpr int kLogObjectGroup = 1;
constexpr int kLogObjectMap = 2;
constexpr int kLogObjectCameraIcon = 3;
constexpr int kLogObjectPassword = 4;

class CLogWriter {
public:
    CLogWriter() = default;
    virtual ~CLogWriter() = default;

    // Keeps at most 63 bytes; a null name is ignored.
    void SetUserName(const char* name);
    // -1 for a null buffer, size <= 0 or no name set; else 0.
    int GetUserName(char* buffer, int size) const;
    // Appends one row stamped with the local date and time; user null = the current user.
    // -1 for a null detail or a failed insert.
    int WriteLog(int type, int event, int object, const char* detail, const char* user);
    int WriteLogW(int type, int event, int object, const wchar_t* detail, const wchar_t* user);

private:
    mutable std::mutex m_lock;
    std::string m_strUserName;
};

CLogWriter& GetLogWriter();

// Texts of the codes in the current language ("Event Log", "Login", "Camera" ...); empty for
// unknown values.
#include <QString>
QString LogTypeText(int type);
QString LogEventText(int event);
QString LogObjectText(int object);
