/*
 * Calls a callback at a fixed period on its own thread. It sleeps to absolute deadlines on the
 * monotonic clock, so slow callbacks do not add drift. When the callback returns false, the thread
 * parks until Wake or Stop. A wake counter guarded by m_wakeLock makes sure a wake sent during the
 * callback is not lost. Start works only while no thread is joinable, and Stop joins the thread.
 */
#include "os/OsTicker.h"

#include <ctime>

namespace {
constexpr long kNsPerSec = 1000000000L;

void AddNs(timespec& t, long ns) {
    // Expects ns to be zero or more. For example, a tv_nsec of 900000000 plus 200000000 carries
    // into tv_sec and leaves 100000000.
    t.tv_nsec += ns;
    while (t.tv_nsec >= kNsPerSec) {
        t.tv_nsec -= kNsPerSec;
        ++t.tv_sec;
    }
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}
}  // namespace

int COsTicker::Start(int periodUs, std::function<bool()> onTick) {
    // Refuses a period below 1 µs, and refuses to start while an earlier thread has not been
    // joined by Stop.
    if (periodUs < 1 || m_thread.joinable()) {
        return -1;
    }
    m_onTick = std::move(onTick);
    m_bRun = true;
    m_thread = std::thread([this, periodUs] { Run(periodUs); });
    return 0;
}

void COsTicker::Stop() {
    {
        std::lock_guard lock(m_wakeLock);
        // m_bRun is cleared under the lock, so a thread in SleepUntilWoken cannot miss it between
        // checking its predicate and starting to wait.
        m_bRun = false;
    }
    m_wakeCond.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void COsTicker::Wake() {
    {
        std::lock_guard lock(m_wakeLock);
        ++m_nWakes;
    }
    m_wakeCond.notify_all();
}

bool COsTicker::SleepUntilWoken(uint64_t seen) {
    std::unique_lock lock(m_wakeLock);
    // If a wake arrived after seen was taken, or the ticker is stopping, the thread does not
    // sleep.
    if (m_nWakes == seen && m_bRun.load()) {
        m_bIdle = true;
        m_wakeCond.wait(lock, [&] { return m_nWakes != seen || !m_bRun.load(); });
        m_bIdle = false;
    }
    return m_bRun.load();
}

void COsTicker::Run(int periodUs) {
    // For example, a 40000 µs period gives 40000000 ns.
    const long periodNs = static_cast<long>(periodUs) * 1000L;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (m_bRun.load()) {
        AddNs(next, periodNs);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
            // interrupted by a signal: sleep on to the same deadline
        }
        if (!m_bRun.load()) {
            break;
        }
        // Read before the callback looks at its state: a wake that comes after the look is
        // seen here, one that came before is seen by the callback.
        uint64_t wakes = 0;
        {
            std::lock_guard lock(m_wakeLock);
            wakes = m_nWakes;
        }
        ++m_nTicks;
        if (m_onTick && !m_onTick()) {
            if (!SleepUntilWoken(wakes)) {
                break;
            }
            // After an idle spell the schedule restarts from now, rather than firing a burst of
            // missed ticks.
            clock_gettime(CLOCK_MONOTONIC, &next);
            continue;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        timespec late = next;
        AddNs(late, periodNs);
        // A tick more than one period late moves the schedule to now instead of catching up. For
        // example, with a 10 ms period, next at 100 and now at 125: 110 is before 125, so the next
        // deadline becomes 135.
        if (Before(late, now)) {
            next = now;
        }
    }
}
