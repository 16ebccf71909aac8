/*
 * Runs the tick on its own thread at fixed absolute deadlines on the monotonic clock, until the
 * destructor clears the run flag and joins.
 */
#include "live/audio/AudioPump.h"

#include <pthread.h>
#include <time.h>

namespace {
constexpr long long kNsPerSec = 1000000000LL;

long long Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * kNsPerSec + ts.tv_nsec;
}
}  // namespace

CAudioPump::CAudioPump(std::function<void()> tick, std::chrono::nanoseconds period)
    : m_Tick(std::move(tick)), m_Period(period), m_Thread([this] { Run(); }) {
    pthread_setname_np(m_Thread.native_handle(), "audio pump");
}

CAudioPump::~CAudioPump() {
    m_bRun = false;
    m_Thread.join();
}

void CAudioPump::Run() {
    const long long period = m_Period.count();
    long long deadline = Now() + period;
    while (m_bRun) {
        timespec ts{static_cast<time_t>(deadline / kNsPerSec), static_cast<long>(deadline % kNsPerSec)};
        // Retried until it returns 0, so an interrupted sleep waits again for the same deadline.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
        }
        if (!m_bRun) {
            break;
        }
        m_Tick();
        ++m_nTicks;
        deadline += period;
        const long long now = Now();
        if (now > deadline + period) {  // far behind (a suspend, a stall): catch up in one step
            // For example, with a 40 ms period and now 130 ms past the deadline, it moves on 120
            // ms, so one tick runs at once on the old grid.
            deadline += (now - deadline) / period * period;
        }
    }
}
