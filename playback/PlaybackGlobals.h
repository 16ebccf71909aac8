// Program-wide values of the Playback page, read and written on the GUI thread (atomic because
// they are plain shared words like the shell's flags).
#pragma once

#include <atomic>

extern std::atomic<int> g_bListMode;           // the All Files search page is active
extern std::atomic<int> g_bOpeningSingleFile;  // a file chosen with Open File is being started
extern std::atomic<int> g_bNoFileChange;       // the last previous/next-file command started nothing
extern std::atomic<int> g_bTimelineEnded;      // playback ran out of files
