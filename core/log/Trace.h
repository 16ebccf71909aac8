#pragma once

// Diagnostic traces. Only level 1 passes; a line goes to stderr and to the text log in
// "<program folder>/Logs". Safe from any thread.
//
//   TraceA(1, "camera %d opened", id);
//   TraceW(1, L"folder %ls", path.c_str());   // wide: use %ls for wide strings
//
// Never trace a password or a URL that carries one.

void TraceA(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TraceW(int level, const wchar_t* format, ...);
