/*
 * Defines the Playback page's shared flags, each starting at zero.
 */
#include "playback/PlaybackGlobals.h"

std::atomic<int> g_bListMode{0};
std::atomic<int> g_bOpeningSingleFile{0};
std::atomic<int> g_bNoFileChange{0};
std::atomic<int> g_bTimelineEnded{0};
