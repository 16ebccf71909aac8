#pragma once

// The engine's file log: each line goes to stderr and is appended to "zpl_new.log" in the
// program folder. The first line of the process (of either writer) rotates the files once: an
// old "zpl_old.log" is deleted and an existing "zpl_new.log", the previous session's log, becomes
// "zpl_old.log". A "zpl_new.log" that reaches the size limit (10 MiB) becomes "zpl_old.log" the
// same way, so the log stays within two files. Any thread may write.

struct DebugLogWriter {
    char szPath[256];  // empty until the writer's first line
};

// The camera's writer and the motion detector's writer.
extern DebugLogWriter g_CameraLogWriter;
extern DebugLogWriter g_MotionLogWriter;

// Sets up a writer's path, rotating the files when this process has not done so yet; 0, or -1
// when the path does not fit. The caller holds the log lock (the writers call it themselves).
int DebugLogInit(DebugLogWriter* writer);
// Size at which "zpl_new.log" rolls over.
void DebugLogSetMaxBytes(long long bytes);
// Appends text to the file ("a+"); -1 when it cannot be opened.
int AppendToFile(const char* path, const char* text);

// file, line and function are accepted for the call sites' convenience and not printed.
// Returns 0, or -1 when the log file cannot be opened.
int DebugLogTo(DebugLogWriter* writer, const char* file, int line, const char* func, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int DebugLog(const char* file, int line, const char* func, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#define ZTX_DEBUG_LOG(...) DebugLog(__FILE__, __LINE__, __func__, __VA_ARGS__)
#define ZTX_MOTION_LOG(...) DebugLogTo(&g_MotionLogWriter, __FILE__, __LINE__, __func__, __VA_ARGS__)
