// One mixing step over 64 active sources (Google Benchmark), then the audio pump itself: 64
// sources fed 640 bytes every 40 ms while the pump mixes, its thread's CPU time over the wall
// time as the share of one core.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "live/audio/AudioMixer.h"
#include "live/audio/AudioPump.h"

namespace {

// Builds 40 ms of a sine tone: 320 signed 16-bit samples at 8000 Hz, amplitude 8000, copied into
// 640 bytes in the machine's byte order; 700 Hz gives about 11.4 samples a period.
std::vector<unsigned char> Tone(int hz) {
    std::vector<unsigned char> b(640);
    for (int i = 0; i < 320; ++i) {
        const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * i / 8000));
        std::memcpy(&b[2 * i], &s, 2);
    }
    return b;
}

// Each iteration gives all 64 active sources one 40 ms block before mixing once, the same ratio
// the pump run below keeps.
void BM_MixFrame64(benchmark::State& state) {
    CAudioMixer mixer;
    std::vector<CAudioMixer::SourceHandle> sources;
    for (int i = 0; i < 64; ++i) {
        sources.push_back(mixer.AddSource());
        mixer.SetActive(sources.back(), true);
    }
    const auto tone = Tone(700);
    for (auto _ : state) {
        for (const auto& h : sources) {
            mixer.Write(h, tone.data(), 640);
        }
        mixer.MixFrame();
    }
    state.SetLabel("64 writes + one 40 ms step");
}
BENCHMARK(BM_MixFrame64);

double ThreadCpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void PumpShare(double seconds) {
    CAudioMixer mixer;
    std::vector<CAudioMixer::SourceHandle> sources;
    for (int i = 0; i < 64; ++i) {
        sources.push_back(mixer.AddSource());
        mixer.SetActive(sources.back(), true);
    }
    // Shared with the pump's callback thread; the clock id and start time are set on its first
    // call, and cpuStart stays -1 until then.
    std::atomic<clockid_t> pumpClock{};
    std::atomic<bool> known{false};
    std::atomic<double> cpuStart{-1};
    double cpuEnd = 0;
    {
        CAudioPump pump(
            [&] {
                // Only the first call looks up the calling thread's CPU clock, so the count covers
                // the pump thread from its first mix on.
                if (!known) {
                    clockid_t c;
                    pthread_getcpuclockid(pthread_self(), &c);
                    pumpClock = c;
                    known = true;
                    cpuStart = ThreadCpuSeconds(c);
                }
                mixer.MixFrame();
                // Read after every mix, so cpuEnd ends up holding the thread's CPU time after the
                // last mix.
                cpuEnd = ThreadCpuSeconds(pumpClock);
            },
            std::chrono::milliseconds(40));
        const auto tone = Tone(900);
        auto next = std::chrono::steady_clock::now();
        const auto end = next + std::chrono::duration<double>(seconds);
        while (next < end) {
            for (const auto& h : sources) {
                mixer.Write(h, tone.data(), 640);
            }
            // Deadlines advance from the start time rather than from each wake-up, so late
            // wake-ups do not shift the 40 ms grid; 5 s makes 125 rounds of 64 writes.
            next += std::chrono::milliseconds(40);
            std::this_thread::sleep_until(next);
        }
    }
    // The inner block has ended the pump before these are read; for example 0.05 s of CPU over 5 s
    // prints 1%.
    const double cpu = cpuEnd - cpuStart;
    std::printf("audio pump, 64 sources for %.1f s: %.4f s CPU on the pump thread = %.3f%% of one core\n",
                seconds, cpu, 100.0 * cpu / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PumpShare(5.0);
    return 0;
}
