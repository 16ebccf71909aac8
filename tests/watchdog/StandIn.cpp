// Stand-in for the main program under the watchdog. Appends "start <pid> <args>" (and
// " token=<value>" when the watchdog handed a session token) to $STANDIN_LOG, then by $STANDIN_MODE: "die"
// exits 3 at once; "hang" listens on $STANDIN_SOCKET but never answers; otherwise echoes each line it gets
// there, $STANDIN_ANSWER_MS late when set (a program on a busy machine), and appends "answer <pid>" once
// the echo went out. SIGTERM ends it with status 0; like the real program, it lives on when the asker
// has gone before the answer.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    signal(SIGTERM, [](int) { _exit(0); });
    signal(SIGPIPE, SIG_IGN);
    const char* log = std::getenv("STANDIN_LOG");
    if (log != nullptr) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "start %d", static_cast<int>(getpid()));
            for (int i = 1; i < argc; ++i) {
                std::fprintf(f, " %s", argv[i]);
            }
            if (const char* token = std::getenv("ZTX_RESUME_TOKEN")) {
                std::fprintf(f, " token=%s", token);
            }
            std::fprintf(f, "\n");
            std::fclose(f);
        }
    }
    const char* modeEnv = std::getenv("STANDIN_MODE");
    const std::string mode = modeEnv != nullptr ? modeEnv : "";
    if (mode == "die") {
        return 3;
    }
    const char* delayEnv = std::getenv("STANDIN_ANSWER_MS");
    const int delayMs = delayEnv != nullptr ? std::atoi(delayEnv) : 0;
    const char* path = std::getenv("STANDIN_SOCKET");
    if (path == nullptr) {
        pause();
        return 0;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof(addr.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    unlink(path);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 8) != 0) {
        return 4;
    }
    for (;;) {
        const int c = accept(fd, nullptr, nullptr);
        if (c < 0) {
            continue;
        }
        char buf[256];
        const ssize_t n = read(c, buf, sizeof(buf));
        if (n > 0 && mode != "hang") {
            if (delayMs > 0) {
                usleep(static_cast<useconds_t>(delayMs) * 1000);
            }
            if (send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL) == n && log != nullptr) {
                if (FILE* f = std::fopen(log, "a")) {
                    std::fprintf(f, "answer %d\n", static_cast<int>(getpid()));
                    std::fclose(f);
                }
            }
        }
        if (mode != "hang") {
            close(c);
        }
    }
}
