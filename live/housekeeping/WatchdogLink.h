// The main program's side of the watchdog program "DEREVOZ": starts it by absolute path when it
// is not running (WatchdogCheck) and ends it by the pid we started, never by name. A program that
// the watchdog restarted finds the watchdog's pid in ZTX_WATCHDOG_PID and adopts it after
// checking that the pid runs the watchdog executable.
//
// WatchdogCheck runs on the connection and housekeeping threads, Stop on the GUI thread at the
// end; one mutex guards the pid.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace live::hk {

class CWatchdogLink {
public:
    struct Config {
        std::string watchdogPath;  // absolute: "<program folder>/DEREVOZ"
        std::string programPath;   // absolute: the running program
        std::string socketPath;    // its single-instance socket
        std::string logPath;
        std::vector<std::string> extraArgs;  // tests: shorter back-off and hang times
        std::string sessionPath;             // its session file (watchdog/SessionToken.h)
    };
    explicit CWatchdogLink(Config config);
    ~CWatchdogLink();  // leaves a running watchdog alone: only Stop ends it
    CWatchdogLink(const CWatchdogLink&) = delete;
    CWatchdogLink& operator=(const CWatchdogLink&) = delete;

    // Starts the watchdog when ours is not running; true when one runs afterwards.
    bool WatchdogCheck();
    // The program ends normally: the watchdog goes with it.
    void Stop();
    pid_t Pid() const;

private:
    bool IsRunningLocked();

    const Config m_config;
    mutable std::mutex m_lock;  // guards the three below
    pid_t m_pid = -1;
    bool m_child = false;  // we started it (so we reap it)
    unsigned long long m_startTime = 0;
};

// The configuration for the running program: the watchdog beside it in the program folder.
CWatchdogLink::Config ProgramWatchdogConfig(const std::string& socketPath, const std::string& sessionPath);

}  // namespace live::hk
