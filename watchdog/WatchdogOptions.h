// The watchdog's command line:
//   DEREVOZ --pid <pid> [--pid-start <ticks>] --program <absolute path> [--socket <path>]
//           [--session <path>] [--log <path>] [--hang-s 60] [--poll-ms 1000] [--first-delay-ms 2000]
//           [--max-delay-ms 60000]
//           [--stable-s 300] [--max-quick-restarts 5]
// The main program passes its pid with its start time (ProcessStartTime, so a program that dies
// before the watchdog looks, or whose pid is taken by another process by then, is known as gone),
// its own path, its single-instance socket and its session file (watchdog/SessionToken.h).
#pragma once

#include <string>
#include <vector>

#include "watchdog/RestartBackoff.h"

namespace ztx::watchdog {

struct WatchdogOptions {
    int pid = 0;
    unsigned long long pidStart = 0;  // 0: whatever runs as pid when the watchdog starts
    std::string program;
    std::string socket;   // empty: only deaths are watched
    std::string session;  // empty: a restart never resumes a session
    std::string log;
    int hangSeconds = 60;
    int pollMs = 1000;
    BackoffPolicy backoff;
};

// False with a reason in *error for a missing or malformed value.
bool ParseWatchdogOptions(const std::vector<std::string>& args, WatchdogOptions* out, std::string* error);

}  // namespace ztx::watchdog
