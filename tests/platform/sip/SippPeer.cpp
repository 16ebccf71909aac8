#include "SippPeer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "fixtures/Ports.h"
#include "fixtures/Process.h"

namespace {
const char* kSipp = "/usr/bin/sipp";
}

bool SippPeer::Available() {
    // Lets a test skip when no executable sipp is at that path.
    return access(kSipp, X_OK) == 0;
}

SippPeer::SippPeer(const std::string& scenario, int rtpPort) {
    char tmpl[] = "/tmp/ztx-sipp-XXXXXX";
    // mkdtemp fills in the XXXXXX of tmpl in place. If it fails, the logs go to /tmp, which the
    // prefix check in the destructor keeps from being removed.
    m_dir = mkdtemp(tmpl) != nullptr ? tmpl : "/tmp";
    // The signalling port callers reach through Port(); the "-mp" and "-cp" arguments each get
    // another free port.
    m_port = ztx::fixtures::FreeUdpPort();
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
                                           std::to_string(ztx::fixtures::FreeUdpPort()),
                                           "-cp",
                                           std::to_string(ztx::fixtures::FreeUdpPort()),
                                           "-m",
                                           "1",
                                           "-nostdin",
                                           "-timeout",
                                           "60",  // a guard as long as the tests' own deadline
                                           "-timeout_error",
                                           "-key",
                                           "rtp_port",
                                           std::to_string(rtpPort),
                                           "-trace_err",
                                           "-error_file",
                                           m_dir + "/errors.log"};
    m_pid = ztx::fixtures::SpawnProgram(args, m_dir + "/screen.log");
    std::this_thread::sleep_for(
        std::chrono::milliseconds(100));  // INVITE retransmission covers a slower start
}

SippPeer::~SippPeer() {
    // Wait(0) reaps a child that already ended without blocking, so only one still running is
    // handed to StopProcess.
    if (m_pid > 0 && Wait(0) == -1) {
        ztx::fixtures::StopProcess(m_pid, 2000);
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
    // With timeoutMs 0 there is one waitpid check, then -1 if the child still runs.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // Cleared so Started() turns false, later Wait calls return -1 and the destructor does
            // not stop it again.
            m_pid = -1;
            // A child ended by a signal reports 128 instead of an exit code.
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
    // The screen log comes first, then the error log, in one string.
    for (const char* f : {"/screen.log", "/errors.log"}) {
        std::ifstream in(m_dir + f);
        s << in.rdbuf();
    }
    return s.str();
}
