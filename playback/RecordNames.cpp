/*
 * Splits recording file names into fields with chains of sscanf scans, and offers the text helpers
 * the lists use: a case-blind compare, a wildcard match and a check for names of recordings still
 * being written. Each Scan1 call takes one field, and a failed step gives an empty text, so every
 * later step that scans it is empty too.
 */
#include "playback/RecordNames.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// sscanf into a bounded buffer; an empty text when the conversion did not happen.
std::string Scan1(const std::string& text, const char* format) {
    // The formats cap each field at 255 characters, which leaves room for the terminator.
    char out[256] = {};
    if (std::sscanf(text.c_str(), format, out) != 1) {
        return std::string();
    }
    return out;
}

}  // namespace

// For "cam-A_B_C.avi", a is "A_B_C", start is "A", type is "B", rest is "B_C" and duration is "C".
// %255s stops at whitespace.
DayNameFields ParseDayName(const std::string& name) {
    DayNameFields f;
    const std::string a = Scan1(name, "%*[^-]-%255[^.]");
    f.start = Scan1(a, "%255[^_]_");
    f.type = Scan1(a, "%*[^_]_%255[^_]");
    const std::string rest = Scan1(a, "%*[^_]_%255s");
    f.duration = Scan1(rest, "%*[^_]_%255s");
    return f;
}

// A part whose start lies past the end of its text is empty rather than throwing, so an empty day
// and time give "// ::".
std::string StartText(const std::string& day8, const std::string& time6) {
    auto part = [](const std::string& s, size_t at, size_t n) {
        return at < s.size() ? s.substr(at, n) : std::string();
    };
    return part(day8, 0, 4) + "/" + part(day8, 4, 2) + "/" + part(day8, 6, 2) + " " + part(time6, 0, 2) +
           ":" + part(time6, 2, 2) + ":" + part(time6, 4, 2);
}

// For "cam_D-T_1_60.avi", a is "D-T_1_60", date is "D", time is "T", type is "1" and duration is
// "60". Strict mode also needs an 8-character date and a 6-character time. atoi turns a
// non-numeric type into 0, and durationText keeps the raw text.
FileNameFields ParseFileName(const std::string& name, bool strict) {
    FileNameFields f;
    const std::string a = Scan1(name, "%*[^_]_%255[^.]");
    const std::string date = Scan1(a, "%255[^-]_");
    const std::string time = Scan1(a, "%*[^-]-%255[^_]");
    const std::string type = Scan1(a, "%*[^_]_%255[^_]");
    const std::string rest = Scan1(a, "%*[^_]_%255s");
    const std::string duration = Scan1(rest, "%*[^_]_%255s");
    f.matches = !date.empty() && !time.empty() && !type.empty() && !duration.empty();
    if (strict && (date.size() != 8 || time.size() != 6)) {
        f.matches = false;
    }
    if (f.matches) {
        f.start = StartText(date, time);
        f.type = std::atoi(type.c_str());
        f.duration = std::atoi(duration.c_str());
        f.durationText = duration;
    }
    return f;
}

int TypeCodeOfIndex(int typeIndex) {
    // Index 1 gives 1, 2 gives 2, 3 gives 4, and every other index gives 0.
    return typeIndex == 3 ? 4 : (typeIndex == 1 || typeIndex == 2 ? typeIndex : 0);
}

int TypeTextId(int type) {
    // Types without a text give 0.
    switch (type) {
        case 1:
            return 900117;
        case 2:
            return 900118;
        case 4:
            return 900119;
        default:
            return 0;
    }
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast to unsigned char keeps tolower defined for bytes above 127; letters are
        // compared one byte at a time.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// '*' matches any run, '?' matches one character, and letters match without regard to case. On a
// mismatch after a star, the star takes one more character and matching starts again from there:
// "c?m*.avi" matches "CAM_1.AVI".
bool WildcardMatch(const std::string& pattern, const std::string& name) {
    // Iterative match with one back-track point: linear for the patterns used here.
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match nothing, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool IsUnfinishedRecordName(const std::string& name) {
    const size_t plus = name.rfind('+');
    if (plus == std::string::npos) {
        return false;
    }
    int id = 0, type = 0, used = 0;
    char date[16] = {}, time[16] = {};
    // %n is not counted in the return. %8[0-9] stops after eight digits, so a longer date leaves a
    // digit where '-' must be and the scan fails. The size checks below reject shorter ones, so
    // "+3_12345678-123456_1.avi" passes, and any text after ".avi" fails.
    if (std::sscanf(name.c_str() + plus, "+%d_%8[0-9]-%6[0-9]_%d%n", &id, date, time, &type, &used) != 4) {
        return false;
    }
    return std::string(date).size() == 8 && std::string(time).size() == 6 &&
           EqualsNoCase(name.substr(plus + size_t(used)), ".avi");
}
