/*
 * Defines the program-wide atomic flags with their start values. ResetProgramFlags puts ten of
 * them back to 0.
 */
#include "core/services/Globals.h"

std::atomic<int> g_bLoggedIn{0};
std::atomic<int> g_bAdministrator{0};
std::atomic<int> g_bLocked{0};
std::atomic<int> g_bAutoLogin{0};
std::atomic<int> g_bFullScreen{0};
std::atomic<int> g_bHideCellTitleBars{0};
std::atomic<int> g_bHidePtzPanel{0};
std::atomic<int> g_bD3DOutput{1};
std::atomic<int> g_nSmoothMode{0};
std::atomic<int> g_bPlaybackAudio{0};
std::atomic<int> g_bPlaybackRunning{0};
std::atomic<int> g_nSipClientId{0};

// Leaves g_bD3DOutput (start value 1) and g_nSipClientId as they are.
void ResetProgramFlags() {
    g_bLoggedIn = 0;
    g_bAdministrator = 0;
    g_bLocked = 0;
    g_bAutoLogin = 0;
    g_bFullScreen = 0;
    g_bHideCellTitleBars = 0;
    g_bHidePtzPanel = 0;
    g_bPlaybackAudio = 0;
    g_bPlaybackRunning = 0;
    g_nSmoothMode = 0;
}
