// Added delay of live sound, from the window's audio callback (where the engine hands over a
// decoded block) to the sound server's sink, on a private PulseAudio: a silent stream with a click
// every second; parec on the sink's monitor (20 ms latency) timestamps the click's arrival.
//   bench-bin/audio_delay_bench [clicks]
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "PrivatePulse.h"
#include "fixtures/Process.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "live/audio/AudioMixer.h"
#include "live/audio/LiveSound.h"

using namespace std::chrono;

int main(int argc, char** argv) {
    const int clicks = argc > 1 ? std::atoi(argv[1]) : 10;
    PrivatePulse pulse;
    if (!pulse.Started()) {
        std::fprintf(stderr, "no private PulseAudio: %s\n", pulse.Log().c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    g_bD3DOutput = 0;
    CAudioMixer mixer;
    CLiveSound sound(mixer);
    CVideoWnd wnd;
    wnd.SetLiveAudio(true);

    int fd = -1;
    const pid_t rec =
        ztx::fixtures::SpawnWithPipe({"/usr/bin/parec", "-d", "ztx_sink.monitor", "--rate=8000",
                                      "--channels=1", "--format=s16le", "--raw", "--latency-msec=20"},
                                     &fd);
    std::atomic<bool> run{true};
    std::atomic<long long> clickAt{0};  // steady ns of the last click handed over
    std::vector<double> delays;
    std::thread reader([&] {
        bool inClick = false;
        while (run) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            int16_t buf[256];
            const ssize_t n = read(fd, buf, sizeof buf);
            const long long now = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
            if (n <= 0) {
                break;
            }
            const int count = static_cast<int>(n / 2);
            for (int i = 0; i < count; ++i) {
                const bool loud = std::abs(buf[i]) > 8000;
                if (loud && !inClick && clickAt > 0) {
                    // The sample was recorded (count - i) samples before the chunk's arrival.
                    const double ms = (now - clickAt) / 1e6 - (count - i) / 8.0;
                    delays.push_back(ms);
                    clickAt = 0;
                }
                inClick = loud;
            }
        }
    });
    // The decoder side: 320 samples every 40 ms, silence with a 40 ms burst once a second.
    auto next = steady_clock::now();
    for (int block = 0; block < 25 * (clicks + 2); ++block) {
        unsigned short pcm[320] = {};
        const bool click = block >= 50 && block % 25 == 0;
        if (click) {
            for (int i = 0; i < 320; ++i) {
                pcm[i] = static_cast<unsigned short>(i % 2 ? 20000 : -20000);
            }
            clickAt = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
        }
        CVideoWnd::AudioCallback(nullptr, &wnd, pcm, 320);
        next += milliseconds(40);
        std::this_thread::sleep_until(next);
    }
    std::this_thread::sleep_for(milliseconds(500));
    run = false;
    reader.join();
    close(fd);
    ztx::fixtures::StopProcess(rec);
    if (delays.empty()) {
        std::printf("no click arrived\n");
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("callback to sink, %zu clicks: min %.0f ms, median %.0f ms, max %.0f ms\n", delays.size(),
                delays.front(), delays[delays.size() / 2], delays.back());
    return 0;
}
