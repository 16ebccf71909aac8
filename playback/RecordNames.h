// Reading the recording file names the engine writes ("<name>+<id>_<yyyymmdd>-<hhmmss>_<type>_<sec>.avi").
// Two parses exist because the day and range searches read a name from its first '-', while the
// file and folder listings read it from its first '_'; a camera name holding either character
// shifts the fields of that parse. Pure functions, any thread.
#pragma once

#include <string>

// Fields of the day and range parse, as texts cut from the name.
struct DayNameFields {
    std::string start;     // six digits hhmmss
    std::string type;      // record type text
    std::string duration;  // seconds; empty while the file is still written
};
DayNameFields ParseDayName(const std::string& name);

// Fields of the file and folder parse. matches: date, time, type and duration all present (with
// strict also date of 8 and time of 6 characters).
struct FileNameFields {
    bool matches = false;
    int type = -1;
    int duration = -1;
    std::string start;  // "YYYY/MM/DD hh:mm:ss", empty unless matches
    std::string durationText;
};
FileNameFields ParseFileName(const std::string& name, bool strict);

// "YYYY/MM/DD hh:mm:ss" from "yyyymmdd" and "hhmmss".
std::string StartText(const std::string& day8, const std::string& time6);

// Search page type index (0 all, 1 manual, 2 motion, 3 schedule) to the record type code (0 = any).
int TypeCodeOfIndex(int typeIndex);
// Language text id of a record type (900117 Manual, 900118 Motion, 900119 Schedule), 0 for none.
int TypeTextId(int type);

// Wildcard match of '*' and '?' without regard to ASCII case (as the recording folders are read).
bool WildcardMatch(const std::string& pattern, const std::string& name);
bool EqualsNoCase(const std::string& a, const std::string& b);

// Paging of the result list: 200 rows a page.
inline constexpr int kPageRows = 200;
inline constexpr int kMaxResults = 5000;  // a range search stops once it holds more than this
inline int PageCountOf(int results) {
    return results <= 0 ? 0 : (results + kPageRows - 1) / kPageRows;
}

// A recording the engine is still writing: "<name>+<id>_<yyyymmdd>-<hhmmss>_<type>.avi" without
// the duration that closing adds.
bool IsUnfinishedRecordName(const std::string& name);
