#include "os/OsTicker.h"

#include <ctime>

namespace {
constexpr long kNsPerSec = 1000000000L;

void AddNs(timespec& t, long ns) {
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

int COsTicker::Start(int periodUs, std::function<void()> onTick) {
    if (periodUs < 1 || m_thread.joinable()) {
        return -1;
    }
    m_onTick = std::move(onTick);
    m_bRun = true;
    m_thread = std::thread([this, periodUs] { Run(periodUs); });
    return 0;
}

void COsTicker::Stop() {
    m_bRun = false;
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void COsTicker::Run(int periodUs) {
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
        if (m_onTick) {
            m_onTick();
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        timespec late = next;
        AddNs(late, periodNs);
        if (Before(late, now)) {
            next = now;
        }
    }
}
