#include "live/LiveText.h"

#include <cstdarg>
#include <cstdio>

namespace live {

QString LiveText(int /*id*/, const char* englishDefault) {
    return QString::fromUtf8(englishDefault);
}

void LiveTrace(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "[ovztx] %s\n", line);
}

}  // namespace live
