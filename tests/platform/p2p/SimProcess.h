#pragma once

// Starts the P2P device simulator on loopback for a test, on free ports unless the arguments
// name some, and stops it by pid.

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/Process.h"

class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        std::vector<std::string> all{std::string(ZTX_PROGRAM_DIR) + "/P2PDeviceSim", "--port", "0",
                                     "--http-port", "0"};
        all.insert(all.end(), args.begin(), args.end());
        int fd = -1;
        pid_ = ztx::fixtures::SpawnWithPipe(all, &fd);
        if (pid_ > 0) {
            FILE* f = fdopen(fd, "r");
            char line[256] = {0};
            while (f && port_ == 0 && fgets(line, sizeof(line), f)) {
                output_ += line;
                std::sscanf(line, "READY %d %d", &port_, &httpPort_);
            }
            if (f)
                fclose(f);
        }
    }
    ~SimProcess() { ztx::fixtures::StopProcess(pid_); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ok() const { return pid_ > 0 && port_ > 0; }
    int port() const { return port_; }
    int httpPort() const { return httpPort_; }
    // What it printed up to READY.
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int httpPort_ = -1;
    std::string output_;
};
