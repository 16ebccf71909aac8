/*
 * Keeps one watchdog process alive beside the program and ends it on a normal exit. WatchdogCheck
 * asks IsRunningLocked whether the pid held under m_lock still runs and, if not, spawns the
 * watchdog with this process's pid, start time and paths as arguments. Stop sends SIGTERM and, for
 * a child this process spawned, waits for it and reaps it. A watchdog adopted at construction is
 * instead watched through its pid and recorded start time, since only a child can be waited for.
 */
#include "live/housekeeping/WatchdogLink.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/log/Trace.h"
#include "os/ProgramDir.h"
#include "watchdog/ProcessWatch.h"

namespace live::hk {

using namespace ztx::watchdog;

namespace {
// Both paths go through realpath, so links and relative parts compare by their target; a path that
// does not resolve makes the answer false.
bool SameFile(const std::string& a, const std::string& b) {
    char* ra = ::realpath(a.c_str(), nullptr);
    char* rb = ::realpath(b.c_str(), nullptr);
    const bool same = ra != nullptr && rb != nullptr && std::string(ra) == rb;
    std::free(ra);
    std::free(rb);
    return same;
}
}  // namespace

CWatchdogLink::CWatchdogLink(Config config) : m_config(std::move(config)) {
    // Restarted by the watchdog: it watches us already.
    if (const char* env = std::getenv("ZTX_WATCHDOG_PID")) {
        // atoi gives 0 for text that is no number, and the pid > 1 test below then ignores the
        // variable.
        const pid_t pid = static_cast<pid_t>(std::atoi(env));
        if (pid > 1 && SameFile(ProcessExe(pid), m_config.watchdogPath)) {
            m_pid = pid;
            m_startTime = ProcessStartTime(pid);
        }
    }
}

CWatchdogLink::~CWatchdogLink() = default;

pid_t CWatchdogLink::Pid() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pid;
}

bool CWatchdogLink::IsRunningLocked() {
    // m_pid is -1 before any start and after the watchdog is found gone.
    if (m_pid <= 0) {
        return false;
    }
    if (m_child) {
        // With WNOHANG the call returns 0 while the child runs. Once the child has ended, the call
        // reaps it and returns its pid; an error returns -1. In either of those cases the state
        // below is cleared.
        if (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            return true;
        }
    } else if (IsSameProcessAlive(m_pid, m_startTime)) {
        return true;
    }
    m_pid = -1;
    m_child = false;
    return false;
}

bool CWatchdogLink::WatchdogCheck() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (IsRunningLocked()) {
        return true;
    }
    if (::access(m_config.watchdogPath.c_str(), X_OK) != 0) {
        TraceA(1, "watchdog %s is missing", m_config.watchdogPath.c_str());
        return false;  // tried again at the next check
    }
    // Example: pid 4321 gives "--pid 4321 --program <programPath>". Each of the optional flags
    // follows only when its path is set, and extraArgs come last.
    std::vector<std::string> args = {"--pid", std::to_string(::getpid()), "--program", m_config.programPath};
    // With our start time the watchdog knows us even if we die before it looks.
    if (const unsigned long long start = ProcessStartTime(::getpid()); start != 0) {
        args.insert(args.end(), {"--pid-start", std::to_string(start)});
    }
    if (!m_config.socketPath.empty()) {
        args.insert(args.end(), {"--socket", m_config.socketPath});
    }
    if (!m_config.sessionPath.empty()) {
        args.insert(args.end(), {"--session", m_config.sessionPath});
    }
    if (!m_config.logPath.empty()) {
        args.insert(args.end(), {"--log", m_config.logPath});
    }
    args.insert(args.end(), m_config.extraArgs.begin(), m_config.extraArgs.end());
    const pid_t pid = SpawnProcess(m_config.watchdogPath, args, {});
    if (pid <= 0) {
        TraceA(1, "cannot start the watchdog %s", m_config.watchdogPath.c_str());
        return false;
    }
    m_pid = pid;
    m_child = true;
    m_startTime = ProcessStartTime(pid);
    return true;
}

void CWatchdogLink::Stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!IsRunningLocked()) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    if (m_child) {
        // It ends within its poll step; a stuck one is not left behind.
        for (int i = 0; i < 150 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (i == 149) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
            }
        }
    }
    m_pid = -1;
    m_child = false;
}

CWatchdogLink::Config ProgramWatchdogConfig(const std::string& socketPath, const std::string& sessionPath) {
    CWatchdogLink::Config c;
    // The watchdog sits beside the executable even when ZTX_HOME moves the program folder.
    c.programPath = ProcessExe(::getpid());
    // rfind finds the last '/'; with none, npos + 1 wraps to 0 and the name stands alone.
    c.watchdogPath = c.programPath.substr(0, c.programPath.rfind('/') + 1) + "DEREVOZ";
    c.socketPath = socketPath;
    c.sessionPath = sessionPath;
    c.logPath = OsProgramPath("Logs/DEREVOZ.txt");
    return c;
}

}  // namespace live::hk
