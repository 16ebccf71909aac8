/*
 * Starts a PulseAudio daemon of its own from a generated start-up script in a fresh temporary
 * folder, and removes both again on destruction. The constructor writes default.pa, points this
 * process's PulseAudio variables at the folder and socket, starts the daemon and waits for its
 * socket; Started() reports the result. KeepSinkAwake adds a pacat stream of zeros and polls pactl
 * until the sink runs with low latency. Each Record call starts its own parec on the sink's
 * monitor, and ToneShare measures one frequency in the samples it returns.
 */
#include "PrivatePulse.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "fixtures/Process.h"
#include "fixtures/Wait.h"

namespace fs = std::filesystem;

PrivatePulse::PrivatePulse(int sineHz, bool microphone) {
    // mkdtemp fills in the XXXXXX in place; on failure m_pid stays -1 and m_dir empty, so
    // Started() is false and the destructor removes nothing.
    char tmpl[] = "/tmp/ztx-pulse-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        return;
    }
    m_dir = tmpl;
    const std::string socket = m_dir + "/native";
    std::ofstream pa(m_dir + "/default.pa");
    // auth-anonymous=1 lets a client connect without a cookie; the 8000 Hz mono sink matches the
    // format Record asks parec for.
    pa << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n"
       << "load-module module-null-sink sink_name=ztx_sink rate=8000 channels=1\n";
    if (microphone) {
        // The microphone: a tone played into a second null sink, heard on its monitor and remapped into
        // the source "ztx_sine". (The sine source module hands out two-second blocks, nothing like a
        // microphone.)
        pa << "load-module module-null-sink sink_name=ztx_mic rate=8000 channels=1\n"
           << "load-module module-sine sink=ztx_mic frequency=" << sineHz
           << "\n"
           // Sound programs do not offer monitors as inputs: remap it into a source of its own.
           << "load-module module-remap-source master=ztx_mic.monitor source_name=ztx_sine\n"
           << "set-default-source ztx_sine\n";
    }
    pa << "set-default-sink ztx_sink\n";
    pa.close();
    // Overwriting these variables sends every later PulseAudio client of this process, and of what
    // it starts, to this server.
    setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", m_dir.c_str(), 1);
    setenv("PULSE_STATE_PATH", m_dir.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    m_pid = ztx::fixtures::SpawnProgram(
        {"/usr/bin/pulseaudio", "-n", "-F", m_dir + "/default.pa", "--daemonize=no", "--exit-idle-time=-1",
         "--use-pid-file=no", "--system=no", "--disable-shm=yes", "--log-target=stderr"},
        m_dir + "/pulse.log");
    // A daemon whose socket does not appear before WaitFor gives up is stopped and m_pid reset, so
    // Started() fails; a failed spawn skips the wait.
    if (m_pid > 0 && !ztx::fixtures::WaitFor([&] { return fs::exists(socket); })) {
        ztx::fixtures::StopProcess(m_pid);
        m_pid = -1;
    }
}

PrivatePulse::~PrivatePulse() {
    // The silence player is stopped before the server it plays into.
    if (m_awakePid > 0) {
        ztx::fixtures::StopProcess(m_awakePid);
    }
    if (m_pid > 0) {
        ztx::fixtures::StopProcess(m_pid);
    }
    if (!m_dir.empty()) {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
}

bool PrivatePulse::KeepSinkAwake() {
    // Only one silence player per server: a repeat call reports whether it is running, and without
    // a server the result is false.
    if (m_pid <= 0 || m_awakePid > 0) {
        return m_awakePid > 0;
    }
    m_awakePid = ztx::fixtures::SpawnProgram(
        {"/bin/sh", "-c",
         "exec /usr/bin/pacat -d ztx_sink --raw --rate=8000 --channels=1 --format=s16le --latency-msec=20 "
         "< /dev/zero"},
        m_dir + "/awake.log");
    // Awake once the sink no longer holds what it rendered ahead while idle.
    const std::string sinks = m_dir + "/sinks.txt";
    return m_awakePid > 0 && ztx::fixtures::WaitFor([&] {
               if (ztx::fixtures::RunProgram({"/usr/bin/pactl", "list", "sinks"}, sinks) != 0) {
                   return false;
               }
               std::ifstream in(sinks);
               const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
               // The latency is searched only after the ztx_sink section starts; if that name is
               // missing, find starts at npos and fails too. "State: RUNNING" may match anywhere
               // in the listing.
               const size_t at = out.find("Latency: ", out.find("Name: ztx_sink"));
               // The text after "Latency: " (9 characters) is pactl's figure in microseconds, so
               // the sink must be under 100 ms.
               return out.find("State: RUNNING") != std::string::npos && at != std::string::npos &&
                      std::atol(out.c_str() + at + 9) < 100000;
           });
}

std::string PrivatePulse::Log() const {
    std::ifstream in(m_dir + "/pulse.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Recording starts only when parec is spawned here; on timeout or end of stream fewer than n
// samples come back, and none if the spawn fails.
std::vector<int16_t> PrivatePulse::Record(int n, int timeoutMs) const {
    int fd = -1;
    const pid_t pid =
        ztx::fixtures::SpawnWithPipe({"/usr/bin/parec", "-d", "ztx_sink.monitor", "--rate=8000",
                                      "--channels=1", "--format=s16le", "--raw", "--latency-msec=20"},
                                     &fd);
    std::vector<int16_t> out;
    if (pid <= 0) {
        return out;
    }
    std::string bytes;
    const size_t want = static_cast<size_t>(n) * 2;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (bytes.size() < want && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // The 100 ms poll lets the loop recheck the deadline while no data arrives.
        if (poll(&p, 1, 100) > 0) {
            char buf[4096];
            const ssize_t r = read(fd, buf, sizeof buf);
            if (r <= 0) {
                break;
            }
            bytes.append(buf, static_cast<size_t>(r));
        }
    }
    close(fd);
    ztx::fixtures::StopProcess(pid);
    // Caps at the bytes asked for and at an even count so memcpy fills whole samples: 7999 bytes
    // read give 7998 bytes, 3999 samples.
    bytes.resize(std::min(bytes.size(), want) & ~size_t{1});
    out.resize(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

double ToneShare(const std::vector<int16_t>& s, double hz, double rate) {
    if (s.empty()) {
        return 0;
    }
    // Goertzel step: w is radians per sample; for 440 Hz at 8000, w is about 0.346 and c about
    // 1.882.
    const double w = 2 * M_PI * hz / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0, total = 0;
    for (int16_t v : s) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += static_cast<double>(v) * v;
    }
    // The squared magnitude of the frequency's bin. For a pure tone of amplitude A over N samples
    // it is about (A·N/2)², and total about A²·N/2, so the ratio below comes to about 1.
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    // Silence (total 0) gives 0 instead of a division by zero.
    return total > 0 ? 2 * power / (total * static_cast<double>(s.size())) : 0;
}
