// Process look-ups by pid for the watchdog and the program that starts it (plain POSIX, any
// thread). A pid is only ever compared with the start time or executable seen when it was
// taken, so a reused pid is not mistaken for the process we mean.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ztx::watchdog {

// The kernel's start time of pid (clock ticks since boot), 0 when there is no such process.
unsigned long long ProcessStartTime(pid_t pid);
// pid exists, is not a zombie and still has that start time.
bool IsSameProcessAlive(pid_t pid, unsigned long long startTime);
// The executable of pid, empty when unknown.
std::string ProcessExe(pid_t pid);
// Starts path with args (argv[0] is path) and extra environment entries "KEY=value"; -1 on
// failure. Standard input reads /dev/null; output is inherited.
pid_t SpawnProcess(const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv);
// Asks whether the program behind a single-instance socket answers the ping within timeoutMs.
bool PingInstance(const std::string& socketPath, int timeoutMs);

}  // namespace ztx::watchdog
