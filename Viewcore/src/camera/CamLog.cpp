#include "camera/CamLog.h"

#include <cstdarg>
#include <cstdio>

#include "log/DebugLog.h"

void CamLog(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugLogTo(&g_CameraLogWriter, __FILE__, __LINE__, __func__, "%s", text);
}

void MotionLog(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugLogTo(&g_MotionLogWriter, __FILE__, __LINE__, __func__, "%s", text);
}
