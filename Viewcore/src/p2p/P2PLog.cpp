/*
 * Formats a printf-style debug line into a 1024-byte buffer, cutting longer output, and hands it
 * to the OS debug print.
 */
#include "p2p/P2PLog.h"

#include <cstdarg>
#include <cstdio>

#include "os/Os.h"

void P2PLog(const char* fmt, ...) {
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    OsDebugPrint("%s", line);
}
