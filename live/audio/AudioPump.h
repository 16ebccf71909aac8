// A periodic thread on absolute deadlines (clock_nanosleep on CLOCK_MONOTONIC): the 40 ms beat of
// live sound. A late tick is run at once and the beat goes on from the missed deadline, skipping
// whole periods that are already past, so the beat never drifts. Made and ended on one thread;
// the tick runs on the pump's own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class CAudioPump {
public:
    CAudioPump(std::function<void()> tick, std::chrono::nanoseconds period);
    ~CAudioPump();  // returns after the running tick, at most one period later
    CAudioPump(const CAudioPump&) = delete;
    CAudioPump& operator=(const CAudioPump&) = delete;

    long long Ticks() const { return m_nTicks; }

private:
    void Run();

    std::function<void()> m_Tick;
    std::chrono::nanoseconds m_Period;
    std::atomic<bool> m_bRun{true};
    std::atomic<long long> m_nTicks{0};
    std::thread m_Thread;
};
