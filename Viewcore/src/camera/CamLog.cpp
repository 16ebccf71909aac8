/*
 * Formats camera and motion-detector lines printf-style and hands each to its own writer,
 * g_CameraLogWriter or g_MotionLogWriter.
 */
#include "camera/CamLog.h"

#include <cstdarg>
#include <cstdio>

#include "log/DebugLog.h"

namespace {

void LogTo(DebugLogWriter* writer, const char* func, const char* format, va_list args) {
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    // Text past 1023 bytes is cut; it goes in as a "%s" argument so a percent sign in it is not
    // read as a format again.
    DebugLogTo(writer, __FILE__, __LINE__, func, "%s", text);
}

}  // namespace

void CamLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogTo(&g_CameraLogWriter, __func__, format, args);
    va_end(args);
}

void MotionLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogTo(&g_MotionLogWriter, __func__, format, args);
    va_end(args);
}
