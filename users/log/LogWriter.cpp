/*
 * Records user actions and alarms as database rows and turns the stored codes back into translated
 * texts for display. The one writer returned by GetLogWriter keeps the current user name under a
 * mutex. WriteLog copies that name into a row whenever no user is passed. WriteLogW converts wide
 * texts to UTF-8 and then hands them to WriteLog.
 */
#include "users/log/LogWriter.h"

#include <cstdio>
#include <ctime>
#include <iterator>

#include "core/db/Db.h"
#include "core/lang/Language.h"
#include "core/text/Utf8.h"

void CLogWriter::SetUserName(const char* name) {
    if (name == nullptr)
        return;
    std::lock_guard lock(m_lock);
    m_strUserName.assign(name, Utf8CutLength(name, 63));
}

int CLogWriter::GetUserName(char* buffer, int size) const {
    if (buffer == nullptr || size <= 0)
        return -1;
    std::lock_guard lock(m_lock);
    if (m_strUserName.empty())
        return -1;
    Utf8CopyCut(buffer, size, m_strUserName);
    return 0;
}

int CLogWriter::WriteLog(int type, int event, int object, const char* detail, const char* user) {
    if (detail == nullptr)
        return -1;
    // Value-initialized, so every field not filled below starts as zero.
    LogRecord rec{};
    rec.type = type;
    rec.event = event;
    rec.object = object;
    Utf8CopyCut(rec.detail, sizeof(rec.detail), detail);
    if (user != nullptr) {
        Utf8CopyCut(rec.user, sizeof(rec.user), user);
    } else {
        std::lock_guard lock(m_lock);
        Utf8CopyCut(rec.user, sizeof(rec.user), m_strUserName);
    }
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills this local tm rather than the shared static buffer used by std::localtime,
    // so concurrent writers do not overwrite each other's time.
    localtime_r(&now, &tm);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets. Each field is zero-padded, so
    // hour 9, minute 5 and second 7 become "09:05:07".
    std::snprintf(rec.date, sizeof(rec.date), "%4d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::snprintf(rec.time, sizeof(rec.time), "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return DbInsertLog(&rec) == 0 ? 0 : -1;
}

int CLogWriter::WriteLogW(int type, int event, int object, const wchar_t* detail, const wchar_t* user) {
    // A null wide detail becomes an empty text and is still written, unlike a null detail passed
    // to WriteLog, which returns -1.
    std::string d = detail != nullptr ? WideToUtf8(detail) : std::string();
    d.resize(Utf8CutLength(d, 255));
    if (user == nullptr)
        return WriteLog(type, event, object, d.c_str(), nullptr);
    std::string u = WideToUtf8(user);
    u.resize(Utf8CutLength(u, 63));
    return WriteLog(type, event, object, d.c_str(), u.c_str());
}

CLogWriter& GetLogWriter() {
    static CLogWriter writer;
    return writer;
}

QString LogTypeText(int type) {
    switch (type) {
        case kLogTypeEvent:
            return GetPromptText(910000, "Event Log");
        case kLogTypeAlarm:
            return GetPromptText(910001, "Alarm Log");
        default:
            return QString();
    }
}

QString LogEventText(int event) {
    static const char* const kTexts[] = {"Login",
                                         "Logout",
                                         "Lock",
                                         "Unlock",
                                         "Add",
                                         "Delete",
                                         "Modify",
                                         "Motion Detection",
                                         "Recording Stopped",
                                         "Recording Resumed",
                                         "Connection Lost",
                                         "Connection Restored"};
    // The bound comes from the array size, so 11 is the last event accepted and 12 gives an empty
    // text. The prompt ids run from 920000 to 920011.
    if (event < 0 || event >= static_cast<int>(std::size(kTexts)))
        return QString();
    return GetPromptText(920000 + event, kTexts[event]);
}

QString LogObjectText(int object) {
    static const char* const kTexts[] = {"Camera", "Group", "Map", "Camera Icon", "Password"};
    // The fixed bound 4 matches the five texts, so objects 0 to 4 map to prompt ids 930000 to
    // 930004. kLogObjectNone (-1) gives an empty text.
    if (object < 0 || object > 4)
        return QString();
    return GetPromptText(930000 + object, kTexts[object]);
}
