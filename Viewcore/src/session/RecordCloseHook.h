#pragma once

// A seam for tests and benchmarks: a function called on the closing thread (a camera's reader,
// the manager thread or a caller of StopSaveAvi) just before a recording file is finished, with
// its path, to stand in for a slow disk. Set it while no recording closes.
using RecordCloseHook = void (*)(const char* path);
void SetRecordCloseHook(RecordCloseHook hook);
