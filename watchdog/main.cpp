// DEREVOZ: keeps the main program running. It restarts the program (with "-auto") when it dies
// or stops answering on its single-instance socket, backs off while it keeps dying, logs what it
// does, and ends when the program ends normally: the program ends it by pid on a normal exit, and
// a program it started itself is its child, whose clean exit it sees. A restart hands the program
// the token of the session the dead program left (watchdog/SessionToken.h), so the same user
// comes back without a prompt and recording goes on.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "watchdog/ProcessWatch.h"
#include "watchdog/RestartBackoff.h"
#include "watchdog/SessionToken.h"
#include "watchdog/WatchdogOptions.h"

using namespace ztx::watchdog;

namespace {

std::atomic<bool> g_stop{false};
constexpr int kAnswerWaitMs = 5000;

void OnTerm(int) {
    g_stop = true;
}

std::string g_logPath;

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &t);
    std::fprintf(stderr, "[DEREVOZ %s] %s\n", stamp, text);
    if (!g_logPath.empty()) {
        if (FILE* f = std::fopen(g_logPath.c_str(), "a")) {
            std::fprintf(f, "[%s] %s\n", stamp, text);
            std::fclose(f);
        }
    }
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sleeps ms unless told to stop; false when told to stop.
bool Nap(int ms) {
    const long long end = NowMs() + ms;
    while (!g_stop && NowMs() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(20, end - NowMs() + 1)));
    }
    return !g_stop;
}

// The program being watched: the one that started us, or one we started (our child).
struct Watched {
    pid_t pid = 0;
    unsigned long long startTime = 0;
    bool child = false;
    long long startedMs = 0;
    long long lastAnswerMs = 0;
};

enum class State { Running, Died, EndedNormally };

State Look(Watched& w) {
    if (w.child) {
        int status = 0;
        const pid_t r = ::waitpid(w.pid, &status, WNOHANG);
        if (r == 0) {
            return State::Running;
        }
        if (r == w.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            return State::EndedNormally;
        }
        return State::Died;
    }
    return IsSameProcessAlive(w.pid, w.startTime) ? State::Running : State::Died;
}

}  // namespace

int main(int argc, char** argv) {
    WatchdogOptions opt;
    std::string error;
    if (!ParseWatchdogOptions(std::vector<std::string>(argv + 1, argv + argc), &opt, &error)) {
        std::fprintf(stderr, "DEREVOZ: %s\n", error.c_str());
        return 2;
    }
    g_logPath = opt.log;
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    Watched w;
    w.pid = opt.pid;
    // The start time the program gave is the one that counts: it may die before we get here, and
    // its pid may run another process by then.
    w.startTime = opt.pidStart != 0 ? opt.pidStart : ProcessStartTime(w.pid);
    w.startedMs = w.lastAnswerMs = NowMs();
    if (w.startTime == 0) {
        Log("program pid %d is not running; nothing to watch", w.pid);
        return 1;
    }
    Log("watching %s, pid %d", opt.program.c_str(), w.pid);
    CRestartBackoff backoff(opt.backoff);
    // A busy machine may keep the program from answering for a while: a late answer is still one,
    // and only the hang time decides. A program that dies closes the socket, which ends the wait.
    const int answerMs = std::min(kAnswerWaitMs, opt.hangSeconds * 1000);
    const std::string selfEnv = "ZTX_WATCHDOG_PID=" + std::to_string(::getpid());

    while (Nap(opt.pollMs)) {
        State state = Look(w);
        if (state == State::EndedNormally) {
            Log("program pid %d ended normally; watchdog ends", w.pid);
            return 0;
        }
        if (state == State::Running && !opt.socket.empty()) {
            if (PingInstance(opt.socket, answerMs)) {
                w.lastAnswerMs = NowMs();
            } else if (NowMs() - w.lastAnswerMs >= static_cast<long long>(opt.hangSeconds) * 1000) {
                Log("program pid %d has not answered for %d s; ending it", w.pid, opt.hangSeconds);
                ::kill(w.pid, SIGKILL);
                if (w.child) {
                    ::waitpid(w.pid, nullptr, 0);
                }
                state = State::Died;
            }
        }
        if (state != State::Died) {
            continue;
        }
        const long long ranMs = NowMs() - w.startedMs;
        const auto delay = backoff.OnDeath(ranMs);
        if (!delay) {
            Log("program died %d times in a row soon after starting; not restarting it again",
                backoff.QuickDeaths());
            return 1;
        }
        Log("program pid %d is gone after %lld s; restarting in %d ms", w.pid, ranMs / 1000, *delay);
        if (!Nap(*delay)) {
            break;
        }
        std::vector<std::string> env = {selfEnv};
        if (!opt.session.empty()) {
            if (const auto session = ReadSessionFile(opt.session)) {
                env.push_back(std::string(kResumeTokenEnv) + "=" + session->token);
                Log("the restart resumes the session of %s", session->user.c_str());
            } else {
                Log("no session to resume; the restarted program asks for a login");
            }
        }
        const pid_t pid = SpawnProcess(opt.program, {"-auto"}, env);
        if (pid <= 0) {
            Log("cannot start %s", opt.program.c_str());
            w = Watched{0, 0, false, NowMs(), NowMs()};
            // Counted like a quick death, so a missing program ends the watchdog in time.
            continue;
        }
        w.pid = pid;
        w.child = true;
        w.startTime = ProcessStartTime(pid);
        w.startedMs = w.lastAnswerMs = NowMs();
        Log("restarted %s -auto, pid %d", opt.program.c_str(), pid);
    }
    Log("told to stop; watchdog ends");
    return 0;
}
