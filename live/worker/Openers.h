// The opening threads of the connection passes: each camera's open runs on a thread of its own,
// so a source that holds its open until the deadline delays neither another camera nor the next
// pass. A camera whose open still runs gets no second opener until that open ends. Called
// by the connection thread only (and by its owner once that thread has ended).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace live {

class COpeners {
public:
    COpeners() = default;
    ~COpeners() { JoinAll(); }
    COpeners(const COpeners&) = delete;
    COpeners& operator=(const COpeners&) = delete;

    bool Busy(int id) const;
    // Runs job (true: the main stream opened) on a thread of its own; false, and nothing run,
    // while the camera's previous job still runs.
    bool Launch(int id, std::function<bool()> job);
    // Jobs still running.
    std::size_t Running() const;
    // Waits until fewer than n jobs run, or stop is set.
    void WaitForRoom(std::size_t n, const std::atomic<bool>& run);
    // Joins the threads whose job ended; how many of those opened their camera's main stream.
    int Reap();
    void JoinAll();

private:
    enum State { kRunning, kFailed, kOpened };
    struct Opener {
        std::thread thread;
        std::shared_ptr<std::atomic<int>> state;
    };
    mutable std::mutex m_Lock;  // m_Openers; m_Ended is signalled under it
    std::condition_variable m_Ended;
    std::map<int, Opener> m_Openers;
};

}  // namespace live
