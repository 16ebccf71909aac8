#include "SippPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace {
const char* kSipp = "/usr/bin/sipp";
}

int FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

bool SippPeer::Available() {
    return access(kSipp, X_OK) == 0;
}

SippPeer::SippPeer(const std::string& scenario, int rtpPort) {
    char tmpl[] = "/tmp/ztx-sipp-XXXXXX";
    m_dir = mkdtemp(tmpl) != nullptr ? tmpl : "/tmp";
    m_port = FreeUdpPort();
    const std::vector<std::string> args = {kSipp,
                                           "-sf",
                                           std::string(SIP_SCENARIO_DIR) + "/" + scenario,
                                           "-i",
                                           "127.0.0.1",
                                           "-mi",
                                           "127.0.0.1",
                                           "-p",
                                           std::to_string(m_port),
                                           "-mp",
                                           std::to_string(FreeUdpPort()),
                                           "-cp",
                                           std::to_string(FreeUdpPort()),
                                           "-m",
                                           "1",
                                           "-nostdin",
                                           "-timeout",
                                           "20",
                                           "-timeout_error",
                                           "-key",
                                           "rtp_port",
                                           std::to_string(rtpPort),
                                           "-trace_err",
                                           "-error_file",
                                           m_dir + "/errors.log"};
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string out = m_dir + "/screen.log";
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (posix_spawn(&m_pid, kSipp, &fa, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(100));  // INVITE retransmission covers a slower start
}

SippPeer::~SippPeer() {
    if (m_pid > 0 && Wait(0) == -1) {
        kill(m_pid, SIGTERM);
        if (Wait(2000) == -1) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    std::error_code ec;
    if (m_dir.rfind("/tmp/ztx-sipp-", 0) == 0) {
        std::filesystem::remove_all(m_dir, ec);
    }
}

int SippPeer::Wait(int timeoutMs) {
    if (m_pid <= 0) {
        return -1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string SippPeer::Log() const {
    std::ostringstream s;
    for (const char* f : {"/screen.log", "/errors.log"}) {
        std::ifstream in(m_dir + f);
        s << in.rdbuf();
    }
    return s.str();
}
