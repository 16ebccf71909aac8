#include "core/common/RecordNames.h"

#include <cctype>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the run of digits at s[i], when it is between min and max long; else 0.
size_t DigitRun(const std::string& s, size_t i, size_t min, size_t max) {
    size_t n = 0;
    while (i + n < s.size() && IsDigit(s[i + n])) {
        ++n;
    }
    return n >= min && n <= max ? n : 0;
}

int Number(const std::string& s, size_t i, size_t n) {
    int v = 0;
    for (size_t k = 0; k < n; ++k) {
        v = v * 10 + (s[i + k] - '0');
    }
    return v;
}

bool PlausibleStamp(const std::string& day8, const std::string& time6) {
    const int month = Number(day8, 4, 2), day = Number(day8, 6, 2);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && Number(time6, 0, 2) <= 23 &&
           Number(time6, 2, 2) <= 59 && Number(time6, 4, 2) <= 59;
}

// The fields after the '+' at `plus` when the rest of the stem follows the pattern.
std::optional<RecordName> MatchAt(const std::string& stem, size_t plus) {
    constexpr size_t kMaxNumber = 9;  // fits an int
    size_t i = plus + 1;
    const size_t idLen = DigitRun(stem, i, 1, kMaxNumber);
    if (idLen == 0 || i + idLen >= stem.size() || stem[i + idLen] != '_') {
        return std::nullopt;
    }
    RecordName r;
    r.camera = stem.substr(0, plus);
    r.cameraId = Number(stem, i, idLen);
    i += idLen + 1;
    if (DigitRun(stem, i, 8, 8) == 0 || i + 8 >= stem.size() || stem[i + 8] != '-') {
        return std::nullopt;
    }
    r.day8 = stem.substr(i, 8);
    i += 9;
    if (DigitRun(stem, i, 6, 6) == 0 || i + 6 >= stem.size() || stem[i + 6] != '_') {
        return std::nullopt;
    }
    r.time6 = stem.substr(i, 6);
    i += 7;
    const size_t typeLen = DigitRun(stem, i, 1, kMaxNumber);
    if (typeLen == 0 || !PlausibleStamp(r.day8, r.time6)) {
        return std::nullopt;
    }
    r.typeText = stem.substr(i, typeLen);
    r.type = Number(stem, i, typeLen);
    i += typeLen;
    if (i == stem.size()) {
        return r;  // still being written
    }
    const size_t secLen = stem[i] == '_' ? DigitRun(stem, i + 1, 1, kMaxNumber) : 0;
    if (secLen == 0) {
        return std::nullopt;
    }
    // Whatever follows the seconds starts with a non-digit (the run of digits is whole): a suffix.
    r.finished = true;
    r.durationText = stem.substr(i + 1, secLen);
    r.duration = Number(stem, i + 1, secLen);
    return r;
}

}  // namespace

std::optional<RecordName> ParseRecordName(const std::string& fileName) {
    const std::string ext = ".avi";
    if (fileName.size() <= ext.size() || !EqualsNoCase(fileName.substr(fileName.size() - ext.size()), ext)) {
        return std::nullopt;
    }
    // The engine's names never hold these (its sanitiser replaces them), so such a text is no name
    // of ours.
    for (const char c : fileName) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/') {
            return std::nullopt;
        }
    }
    const std::string stem = fileName.substr(0, fileName.size() - ext.size());
    // The engine writes the fixed fields after the camera name, so the last anchor that the rest of
    // the name follows is theirs, whatever the camera name holds.
    for (size_t plus = stem.rfind('+'); plus != std::string::npos; plus = stem.rfind('+', plus - 1)) {
        if (auto r = MatchAt(stem, plus)) {
            return r;
        }
        if (plus == 0) {
            break;
        }
    }
    return std::nullopt;
}

DayNameFields ParseDayName(const std::string& name) {
    DayNameFields f;
    if (const auto r = ParseRecordName(name)) {
        f.start = r->time6;
        f.type = r->typeText;
        f.duration = r->durationText;
    }
    return f;
}

std::string StartText(const std::string& day8, const std::string& time6) {
    auto part = [](const std::string& s, size_t at, size_t n) {
        return at < s.size() ? s.substr(at, n) : std::string();
    };
    return part(day8, 0, 4) + "/" + part(day8, 4, 2) + "/" + part(day8, 6, 2) + " " + part(time6, 0, 2) +
           ":" + part(time6, 2, 2) + ":" + part(time6, 4, 2);
}

FileNameFields ParseFileName(const std::string& name) {
    FileNameFields f;
    const auto r = ParseRecordName(name);
    if (!r || !r->finished) {
        return f;
    }
    f.matches = true;
    f.start = StartText(r->day8, r->time6);
    f.type = r->type;
    f.duration = r->duration;
    f.durationText = r->durationText;
    return f;
}

int TypeCodeOfIndex(int typeIndex) {
    return typeIndex == 3 ? 4 : (typeIndex == 1 || typeIndex == 2 ? typeIndex : 0);
}

int TypeTextId(int type) {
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
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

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
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool IsRecordingStillWritten(const std::string& fileName) {
    const auto r = ParseRecordName(fileName);
    return r && !r->finished;
}
