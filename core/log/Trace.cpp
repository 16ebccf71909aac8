/*
 * Formats a level-1 trace behind the "[ovztx]" prefix, ends it with a newline and gives the same
 * text to stderr and to the log file; other levels are dropped.
 */
#include "core/log/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "core/log/LogFile.h"
#include "core/text/Utf8.h"

namespace {

constexpr char kPrefix[] = "[ovztx]";

}  // namespace

void TraceA(int level, const char* format, ...) {
    if (level != 1 || format == nullptr)
        return;
    char text[1024];
    std::memcpy(text, kPrefix, sizeof(kPrefix));
    va_list args;
    va_start(args, format);
    // The prefix is copied with its terminator, and the text is written over that terminator, so
    // longer output is cut at 1023 bytes in all.
    std::vsnprintf(text + sizeof(kPrefix) - 1, sizeof(text) - (sizeof(kPrefix) - 1), format, args);
    va_end(args);
    std::string line(text, Utf8CutLength(text, 1022));
    line += '\n';
    std::fputs(line.c_str(), stderr);
    GetLogFile().Write(line.c_str());
}

void TraceW(int level, const wchar_t* format, ...) {
    if (level != 1 || format == nullptr)
        return;
    wchar_t text[2048] = L"[ovztx]";
    const std::size_t prefix = std::wcslen(text);
    va_list args;
    va_start(args, format);
    const int n = std::vswprintf(text + prefix, 2047 - prefix, format, args);
    va_end(args);
    if (n < 0)
        text[2046] = L'\0';  // vswprintf reports a cut as failure; keep what it wrote
    std::wstring line(text);
    line += L'\n';
    const std::string utf8 = WideToUtf8(line);
    std::fputs(utf8.c_str(), stderr);
    // The file copy escapes backslashes and apostrophes, as log readers of this program expect.
    std::string escaped;
    for (const char c : utf8) {
        if (c == '\\' || c == '\'')
            escaped += '\\';
        escaped += c;
    }
    // Escaping can push the line past the cut and so remove its newline; the branch below restores
    // it.
    std::string out(escaped, 0, Utf8CutLength(escaped, 1023));
    if (out.empty() || out.back() != '\n') {
        out = out.substr(0, Utf8CutLength(out, 1022)) + '\n';
    }
    GetLogFile().Write(out.c_str());
}
