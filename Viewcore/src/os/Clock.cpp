/*
 * Supplies the process-wide clock that OsGetClock returns. By default it is a clock backed by the
 * system, and OsSetClock can swap it atomically: the acquire load pairs with the release store, so
 * a clock installed on one thread is fully built when another thread reads it. OsManualClock keeps
 * wall milliseconds and tick milliseconds apart. Set moves only the wall time, and Advance moves
 * both by the same amount.
 */
#include "os/Clock.h"

#include <chrono>

namespace {

class SystemClock : public OsClock {
public:
    int64_t NowSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }
    int64_t NowMs() override {
        using namespace std::chrono;
        // Wall time from system_clock can jump when the system time is changed; TickMs uses
        // steady_clock because it never goes backwards.
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    std::tm LocalTime() override {
        const std::time_t t = std::time(nullptr);
        std::tm out{};
        // localtime_r fills the caller's struct, so concurrent callers do not share a static
        // result.
        localtime_r(&t, &out);
        return out;
    }
    int64_t TickMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

SystemClock g_system;
std::atomic<OsClock*> g_clock{&g_system};

}  // namespace

OsClock& OsGetClock() {
    return *g_clock.load(std::memory_order_acquire);
}

void OsSetClock(OsClock* clock) {
    // Passing nullptr falls back to the built-in system clock.
    g_clock.store(clock ? clock : &g_system, std::memory_order_release);
}

OsManualClock::OsManualClock(int year, int month, int day, int hour, int minute, int second) {
    Set(year, month, day, hour, minute, second);
}

void OsManualClock::Set(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // struct tm counts years from 1900 and months from 0, so 2024-01-01 gives tm_year 124 and
    // tm_mon 0.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A value of -1 lets mktime work out whether daylight saving applies to that local date.
    t.tm_isdst = -1;
    m_ms = static_cast<int64_t>(mktime(&t)) * 1000;
}

void OsManualClock::Advance(int64_t ms) {
    m_ms += ms;
    m_tick += ms;
}

int64_t OsManualClock::NowSeconds() {
    return m_ms.load() / 1000;
}

std::tm OsManualClock::LocalTime() {
    const std::time_t t = static_cast<std::time_t>(NowSeconds());
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

int64_t OsManualClock::TickMs() {
    return m_tick.load();
}
