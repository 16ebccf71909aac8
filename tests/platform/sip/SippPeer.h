#pragma once
#include <sys/types.h>

#include <string>

// sipp running one scenario as the answering side on 127.0.0.1, stopped by its pid.
class SippPeer {
public:
    SippPeer(const std::string& scenario, int rtpPort);
    ~SippPeer();
    static bool Available();

    int Port() const { return m_port; }
    bool Started() const { return m_pid > 0; }
    // Exit code once it ended within timeoutMs, else -1.
    int Wait(int timeoutMs);
    std::string Log() const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_dir;
};
