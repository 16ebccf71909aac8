// Reading the recording file names the engine writes:
//   <camera>+<id>_<yyyymmdd>-<hhmmss>_<type>[_<seconds>[<suffix>]].avi
// The camera part is the user's camera name and may hold anything ("+", "-", "_", spaces), so
// the fixed fields are read from the right end: the last "+<id>_<date>-<time>_<type>" that the
// rest of the name follows. No seconds: the file is still being written. suffix: any text after
// the seconds that does not start with a digit, which a writer may add so that a finished file
// never replaces another ("(1)", "_1", "-2", " copy"). ".avi" without regard to case. Pure
// functions, any thread.
#pragma once

#include <optional>
#include <string>

struct RecordName {
    std::string camera;  // as in the name
    int cameraId = 0;
    std::string day8;   // yyyymmdd
    std::string time6;  // hhmmss
    int type = 0;
    std::string typeText;
    bool finished = false;     // the name has its length
    std::string durationText;  // as written ("0" for a file without pictures); empty unless finished
    int duration = -1;         // seconds; -1 unless finished
};
// nullopt when the name does not follow the pattern.
std::optional<RecordName> ParseRecordName(const std::string& fileName);

// Fields of the day and range searches, as texts; all empty for a name off the pattern.
struct DayNameFields {
    std::string start;     // six digits hhmmss
    std::string type;      // record type text
    std::string duration;  // seconds; empty while the file is still written
};
DayNameFields ParseDayName(const std::string& name);

// Fields of the file and folder listings: matches only for a finished recording name.
struct FileNameFields {
    bool matches = false;
    int type = -1;
    int duration = -1;
    std::string start;  // "YYYY/MM/DD hh:mm:ss", empty unless matches
    std::string durationText;
};
FileNameFields ParseFileName(const std::string& name);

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

// A recording the engine is still writing: a recording name without its length.
bool IsRecordingStillWritten(const std::string& fileName);
