/*
 * Looks up language texts by id with an English fallback, and formats trace lines into a fixed
 * buffer before passing them on.
 */
#include "live/LiveText.h"

#include <cstdarg>
#include <cstdio>

#include "core/lang/Language.h"
#include "core/log/Trace.h"

namespace live {

QString LiveText(int id, const char* englishDefault) {
    return GetPromptText(id, QString::fromUtf8(englishDefault));
}

void LiveTrace(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // Text past 1023 characters is cut off, and the line always ends with a terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    TraceA(1, "%s", line);
}

}  // namespace live
