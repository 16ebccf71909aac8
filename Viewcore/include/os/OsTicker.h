#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// A periodic thread on absolute deadlines (clock_nanosleep, CLOCK_MONOTONIC), standing where a
// multimedia timer stood: the 2 ms pacing clock of live streams and of the record player.
// The callback runs on the ticker's own thread and says whether it is still wanted: once it
// returns false the thread sleeps without waking until Wake(), so a clock nobody uses costs
// nothing. A late tick is not made up in a burst: when the thread falls more than one period
// behind, the next deadline restarts from now.
class COsTicker {
public:
    COsTicker() = default;
    ~COsTicker() { Stop(); }
    COsTicker(const COsTicker&) = delete;
    COsTicker& operator=(const COsTicker&) = delete;

    // 0 on success, -1 when already running or periodUs < 1. The first tick comes one period on.
    int Start(int periodUs, std::function<bool()> onTick);
    // Returns once the thread has ended; a running callback finishes first. Safe to call twice.
    void Stop();
    // After making the callback wanted again: ticking resumes. Any thread; cheap when ticking.
    void Wake();
    bool IsRunning() const { return m_bRun.load(); }
    // The thread sleeps until Wake (nothing wanted the last tick).
    bool IsIdle() const { return m_bIdle.load(); }
    // Callbacks run so far.
    uint64_t TickCount() const { return m_nTicks.load(); }

private:
    void Run(int periodUs);
    // Sleeps while nothing woke the ticker since `seen`; false once it must end.
    bool SleepUntilWoken(uint64_t seen);

    std::atomic<bool> m_bRun{false};
    std::atomic<bool> m_bIdle{false};
    std::atomic<uint64_t> m_nTicks{0};
    std::function<bool()> m_onTick;
    std::mutex m_wakeLock;
    std::condition_variable m_wakeCond;
    uint64_t m_nWakes = 0;  // under m_wakeLock
    std::thread m_thread;
};
