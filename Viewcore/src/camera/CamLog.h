#pragma once

// Camera lines and motion-detector lines of the engine's file log (printf-style).
void CamLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void MotionLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
