#pragma once

// The line the watchdog program sends on the single-instance socket to ask whether the running
// program still answers. The program echoes it from its GUI thread and does nothing else, so a
// frozen window stops answering. Plain C++: the watchdog has no Qt.
inline constexpr char kInstancePing[] = "ZTX-watchdog-ping";
