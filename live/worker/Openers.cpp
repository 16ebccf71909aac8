/*
 * Runs each camera's open job on a thread of its own, keyed by camera id, and keeps the job's
 * outcome (running, failed or opened) in an atomic shared between the map entry and the thread.
 * Launch refuses an id whose job still runs, and otherwise joins and replaces a finished entry.
 * WaitForRoom holds the caller until fewer than n jobs run. Reap joins the finished threads and
 * counts the opened ones, and JoinAll, also run by the destructor, takes out every entry and joins
 * it. A job thread stores its outcome under m_Lock and signals m_Ended, which wakes WaitForRoom.
 */
#include "live/worker/Openers.h"

#include <chrono>
#include <utility>
#include <vector>

namespace live {

bool COpeners::Busy(int id) const {
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto it = m_Openers.find(id);
    return it != m_Openers.end() && it->second.state->load() == kRunning;
}

bool COpeners::Launch(int id, std::function<bool()> job) {
    std::thread ended;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const auto it = m_Openers.find(id);
        if (it != m_Openers.end()) {
            if (it->second.state->load() == kRunning) {
                return false;
            }
            // A finished opener is taken out of the map here and joined only after the lock is
            // released, so the wait for that thread's exit holds up no other caller.
            ended = std::move(it->second.thread);
            m_Openers.erase(it);
        }
    }
    if (ended.joinable()) {
        ended.join();
    }
    // The state is shared with the thread, so the thread can store its outcome even after the
    // entry has been moved out by Reap or JoinAll.
    auto state = std::make_shared<std::atomic<int>>(kRunning);
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Openers[id] = {std::thread([this, state, job = std::move(job)] {
                         const bool opened = job();
                         // The outcome is stored under m_Lock, so WaitForRoom, which counts and
                         // then waits under the same lock, cannot miss this signal.
                         std::lock_guard<std::mutex> ended(m_Lock);
                         state->store(opened ? kOpened : kFailed);
                         m_Ended.notify_all();
                     }),
                     state};
    return true;
}

std::size_t COpeners::Running() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    std::size_t n = 0;
    for (const auto& [id, opener] : m_Openers) {
        n += opener.state->load() == kRunning ? 1 : 0;
    }
    return n;
}

void COpeners::WaitForRoom(std::size_t n, const std::atomic<bool>& run) {
    std::unique_lock<std::mutex> lock(m_Lock);
    // This counts the same way Running does, but inline, because m_Lock is already held here and
    // Running would lock it again.
    auto running = [this] {
        std::size_t r = 0;
        for (const auto& [id, opener] : m_Openers) {
            r += opener.state->load() == kRunning ? 1 : 0;
        }
        return r;
    };
    // The stop flag is not signalled here: look at it now and then.
    while (run.load() && running() >= n) {
        m_Ended.wait_for(lock, std::chrono::milliseconds(50));
    }
}

int COpeners::Reap() {
    std::vector<std::thread> ended;
    int opened = 0;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto it = m_Openers.begin(); it != m_Openers.end();) {
            const int state = it->second.state->load();
            if (state == kRunning) {
                ++it;
                continue;
            }
            // Only kOpened adds to the result; a failed job is joined and dropped uncounted.
            opened += state == kOpened ? 1 : 0;
            ended.push_back(std::move(it->second.thread));
            it = m_Openers.erase(it);
        }
    }
    for (std::thread& t : ended) {
        t.join();
    }
    return opened;
}

void COpeners::JoinAll() {
    std::map<int, Opener> all;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The swap empties m_Openers under the lock, and the joins then run without it, because
        // each job's last step locks m_Lock.
        all.swap(m_Openers);
    }
    for (auto& [id, opener] : all) {
        if (opener.thread.joinable()) {
            opener.thread.join();
        }
    }
}

}  // namespace live
