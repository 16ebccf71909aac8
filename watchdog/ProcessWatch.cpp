/*
 * Looks up processes in /proc and talks to them through POSIX calls. ReadStat parses
 * /proc/<pid>/stat into a state letter and a start time, and ProcessStartTime and
 * IsSameProcessAlive use both to tell a live process from a zombie or from a reused pid.
 * SpawnProcess starts a program with the inherited environment merged with extra entries.
 * PingInstance sends the ping line over a Unix socket and expects the same line back.
 */
#include "watchdog/ProcessWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "watchdog/InstancePing.h"

extern char** environ;

namespace ztx::watchdog {
namespace {

// Fields of /proc/<pid>/stat after the command name; state is the first.
bool ReadStat(pid_t pid, char* state, unsigned long long* start) {
    // For a missing process the stream fails and text stays empty, so the rfind below gives npos
    // and the function returns false.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');  // the command name may hold spaces and ')'
    if (close == std::string::npos) {
        return false;
    }
    // Parsing resumes after the last ')', so a name such as "a) b" cannot shift the fields; the
    // first token read is the one-character state.
    std::istringstream rest(text.substr(close + 1));
    std::string field;
    rest >> *state;
    // Field 22 is the start time; state is field 3.
    for (int i = 4; i <= 22; ++i) {
        if (!(rest >> field)) {
            return false;
        }
    }
    *start = std::strtoull(field.c_str(), nullptr, 10);
    return true;
}

}  // namespace

unsigned long long ProcessStartTime(pid_t pid) {
    char state = 0;
    unsigned long long start = 0;
    return ReadStat(pid, &state, &start) && state != 'Z' ? start : 0;
}

bool IsSameProcessAlive(pid_t pid, unsigned long long startTime) {
    char state = 0;
    unsigned long long start = 0;
    // Besides the zombie and dead states, the start time must equal the recorded one, so a new
    // process on the same pid counts as gone.
    return ReadStat(pid, &state, &start) && state != 'Z' && state != 'X' && start == startTime;
}

std::string ProcessExe(pid_t pid) {
    char buf[4096];
    // readlink does not add a terminating zero, so n builds the string; one byte of the buffer is
    // held back.
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

pid_t SpawnProcess(const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    // An inherited entry is dropped when its first eq+1 characters match an extra entry, and then
    // the extras are appended, so an extra "KEY=value" replaces the inherited KEY.
    std::vector<std::string> envCopy;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const std::string& x : extraEnv) {
            const std::size_t eq = x.find('=');
            if (std::strncmp(*e, x.c_str(), eq + 1) == 0) {
                replaced = true;
            }
        }
        if (!replaced) {
            envCopy.emplace_back(*e);
        }
    }
    envCopy.insert(envCopy.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    // envp points into the strings of envCopy, so envCopy must outlive the posix_spawn call.
    for (std::string& e : envCopy) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard input is redirected; the other descriptors are inherited unchanged.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool PingInstance(const std::string& socketPath, int timeoutMs) {
    sockaddr_un addr{};
    // sun_path needs room for a terminating zero, hence the >= test; addr is zero-filled, so the
    // copied path ends in a zero.
    if (socketPath.empty() || socketPath.size() >= sizeof(addr.sun_path)) {
        return false;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
    // SOCK_NONBLOCK keeps connect and send from blocking on a stuck peer, and a connect that does
    // not succeed at once counts as no answer.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const std::string line = std::string(kInstancePing) + "\n";
    bool ok = false;
    // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE in the watchdog.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        std::string got;
        pollfd p{fd, POLLIN, 0};
        // Reading stops once as many bytes as the line have arrived, when poll times out, or when
        // the peer closes. Each poll gets the full timeoutMs, so a slow trickle can wait longer in
        // total.
        while (got.size() < line.size() && ::poll(&p, 1, timeoutMs) == 1) {
            char buf[64];
            const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) {
                break;
            }
            got.append(buf, static_cast<std::size_t>(n));
        }
        // Only an exact echo, newline included, counts; extra bytes or different bytes fail.
        ok = got == line;
    }
    ::close(fd);
    return ok;
}

}  // namespace ztx::watchdog
