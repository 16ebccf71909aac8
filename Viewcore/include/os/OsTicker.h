#pragma once

#include <atomic>
#include <functional>
#include <thread>

// A periodic thread on absolute deadlines (clock_nanosleep, CLOCK_MONOTONIC), standing where a
// multimedia timer stood: the 2 ms pacing clock of live streams and of the record player.
// The callback runs on the ticker's own thread. A late tick is not made up in a burst: when the
// thread falls more than one period behind, the next deadline restarts from now.
class COsTicker {
public:
    COsTicker() = default;
    ~COsTicker() { Stop(); }
    COsTicker(const COsTicker&) = delete;
    COsTicker& operator=(const COsTicker&) = delete;

    // 0 on success, -1 when already running or periodUs < 1.
    int Start(int periodUs, std::function<void()> onTick);
    // Returns once the thread has ended; a running callback finishes first. Safe to call twice.
    void Stop();
    bool IsRunning() const { return m_bRun.load(); }

private:
    void Run(int periodUs);

    std::atomic<bool> m_bRun{false};
    std::function<void()> m_onTick;
    std::thread m_thread;
};
