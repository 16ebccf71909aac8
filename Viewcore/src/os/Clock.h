#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

// Wall time and a monotonic tick for the engine. Schedules, file names and recording splits
// read the time only through here, so tests can install a clock of their own.
class OsClock {
public:
    virtual ~OsClock() = default;
    // Seconds since the epoch (wall clock).
    virtual int64_t NowSeconds() = 0;
    // The same in milliseconds.
    virtual int64_t NowMs() { return NowSeconds() * 1000; }
    // Local broken-down time of NowSeconds().
    virtual std::tm LocalTime() = 0;
    // Monotonic milliseconds.
    virtual int64_t TickMs() = 0;
};

// The clock in use; the system clock unless a test installed another one.
OsClock& OsGetClock();
// Installs a clock (nullptr restores the system clock). The caller keeps ownership and must keep
// the clock alive until it is replaced.
void OsSetClock(OsClock* clock);

inline int64_t OsNowSeconds() {
    return OsGetClock().NowSeconds();
}
inline int64_t OsNowMs() {
    return OsGetClock().NowMs();
}
inline std::tm OsLocalTime() {
    return OsGetClock().LocalTime();
}
inline int64_t OsTickMs() {
    return OsGetClock().TickMs();
}

// A hand-driven clock for tests: starts at the given local time and moves only when told.
class OsManualClock : public OsClock {
public:
    explicit OsManualClock(int year = 2024, int month = 1, int day = 1, int hour = 0, int minute = 0,
                           int second = 0);
    void Set(int year, int month, int day, int hour, int minute, int second);
    void Advance(int64_t ms);
    int64_t NowSeconds() override;
    int64_t NowMs() override { return m_ms.load(); }
    std::tm LocalTime() override;
    int64_t TickMs() override;

private:
    std::atomic<int64_t> m_ms{0};  // wall time in milliseconds
    std::atomic<int64_t> m_tick{0};
};
