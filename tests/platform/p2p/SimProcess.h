#pragma once

// Starts the P2P device simulator on loopback for a test and stops it by pid.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        std::vector<std::string> all{std::string(ZTX_PROGRAM_DIR) + "/P2PDeviceSim"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (pid_ > 0) {
            FILE* f = fdopen(fds[0], "r");
            char line[128] = {0};
            if (f && fgets(line, sizeof(line), f))
                std::sscanf(line, "READY %d %d", &port_, &httpPort_);
            if (f)
                fclose(f);
        } else {
            close(fds[0]);
        }
    }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int st = 0;
            waitpid(pid_, &st, 0);
        }
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ok() const { return pid_ > 0 && port_ > 0; }
    int port() const { return port_; }
    int httpPort() const { return httpPort_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int httpPort_ = -1;
};
