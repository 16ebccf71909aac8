#pragma once

// Program-wide flags shared by the GUI and the worker threads.

#include <atomic>

extern std::atomic<int> g_bLoggedIn;
extern std::atomic<int> g_bAdministrator;
extern std::atomic<int> g_bLocked;
extern std::atomic<int> g_bAutoLogin;
extern std::atomic<int> g_bFullScreen;
extern std::atomic<int> g_bHideCellTitleBars;
extern std::atomic<int> g_bHidePtzPanel;
extern std::atomic<int> g_bD3DOutput;
extern std::atomic<int> g_nSmoothMode;
extern std::atomic<int> g_bPlaybackAudio;
extern std::atomic<int> g_bPlaybackRunning;
extern std::atomic<int> g_nSipClientId;

// Clears every flag above to its start value.
void ResetProgramFlags();
