// Per-camera retry counters of the connection thread: a camera whose stream keeps failing is
// tried again only on passes 1, 2, 3, 6, 11, 21, 51, 111, 312 and 471 of its failure run; one
// that someone watches (placed on the grid) is also tried whenever kMaxRetryGapMs have passed
// since its last attempt, so a source that comes back after a long outage is live again within
// about a minute (the connection thread tries a camera that records on every pass). Called by
// the connection thread; the clock can be replaced for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace live {

bool IsRetryDue(int count);
// The schedule above, plus the gap rule for watched cameras.
constexpr std::int64_t kMaxRetryGapMs = 55000;
bool IsRetryDue(int count, std::int64_t msSinceLastTry, bool watched);

// Milliseconds of a monotonic clock; SetRetryClock replaces it (empty: the steady clock).
std::int64_t RetryClockMs();
void SetRetryClock(std::function<std::int64_t()> clock);

class CRetryCounters {
public:
    static constexpr int kMaxCount = 600;

    int GetRetryCount(int id);             // 0 for id <= 0; adds (id, 0) when missing
    int SetRetryCount(int id, int count);  // 1 when found; counts above 600 store 0
    int RemoveRetryCamera(int id);         // 1 when found
    void AddRetryCamera(int id, int count);
    void ClearRetryCounters();
    int Peek(int id) const;  // count without adding an entry
    // Time of the camera's last attempt; `now` when none was noted.
    std::int64_t LastAttempt(int id, std::int64_t now) const;
    void NoteAttempt(int id, std::int64_t now);

private:
    mutable std::mutex m_Lock;
    std::vector<std::pair<int, int>> m_Counters;
    std::map<int, std::int64_t> m_LastAttempt;
};

}  // namespace live
