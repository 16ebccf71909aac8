/*
 * Keeps per-camera retry counts and last-attempt times behind one mutex, beside the retry schedule
 * and a replaceable millisecond clock. Counts live in a vector of id and count pairs searched in
 * order, and last attempts in a map by id. RemoveRetryCamera and ClearRetryCounters drop both
 * together. Callers read the time from RetryClockMs and pass it in as now.
 */
#include "live/RetryCounters.h"

#include <algorithm>
#include <chrono>

namespace live {

namespace {
std::mutex g_ClockLock;
std::function<std::int64_t()> g_Clock;
}  // namespace

std::int64_t RetryClockMs() {
    {
        // A replacement clock is called with this lock held, so it must not call SetRetryClock.
        std::lock_guard<std::mutex> lock(g_ClockLock);
        if (g_Clock) {
            return g_Clock();
        }
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetRetryClock(std::function<std::int64_t()> clock) {
    std::lock_guard<std::mutex> lock(g_ClockLock);
    g_Clock = std::move(clock);
}

bool IsRetryDue(int count, std::int64_t msSinceLastTry, bool watched) {
    // A watched camera at count 7 with 60000 ms since its last try is due, since 60000 >= 55000.
    // Unwatched, only the schedule counts.
    return IsRetryDue(count) || (watched && msSinceLastTry >= kMaxRetryGapMs);
}

bool IsRetryDue(int count) {
    switch (count) {
        case 0:
        case 1:
        case 2:
        case 5:
        case 10:
        case 20:
        case 50:
        case 110:
        case 311:
        case 470:
            return true;
        default:
            // Negative counts are always due; other counts not listed wait.
            return count < 0;
    }
}

int CRetryCounters::GetRetryCount(int id) {
    // Ids of zero or below are never stored.
    if (id <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    for (const auto& [cid, count] : m_Counters) {
        if (cid == id) {
            return count;
        }
    }
    // The first read of an unknown id registers it at 0; Peek does not.
    m_Counters.emplace_back(id, 0);
    return 0;
}

int CRetryCounters::SetRetryCount(int id, int count) {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto& entry : m_Counters) {
        if (entry.first == id) {
            // A count over 600, such as 601, restarts the run at 0. An unknown id is not added.
            entry.second = count > kMaxCount ? 0 : count;
            return 1;
        }
    }
    return 0;
}

int CRetryCounters::RemoveRetryCamera(int id) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it =
        std::find_if(m_Counters.begin(), m_Counters.end(), [id](const auto& e) { return e.first == id; });
    if (it == m_Counters.end()) {
        return 0;
    }
    m_Counters.erase(it);
    // The last attempt goes too, so a camera added again reads as never tried.
    m_LastAttempt.erase(id);
    return 1;
}

void CRetryCounters::AddRetryCamera(int id, int count) {
    std::lock_guard<std::mutex> lock(m_Lock);
    // Existing entries are not checked, so a duplicate id adds a second pair that lookups never
    // reach.
    m_Counters.emplace_back(id, count > kMaxCount ? 0 : count);
}

void CRetryCounters::ClearRetryCounters() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Counters.clear();
    m_LastAttempt.clear();
}

int CRetryCounters::Peek(int id) const {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (const auto& [cid, count] : m_Counters) {
        if (cid == id) {
            return count;
        }
    }
    return 0;
}

std::int64_t CRetryCounters::LastAttempt(int id, std::int64_t now) const {
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto it = m_LastAttempt.find(id);
    // Returning now gives a gap of zero for a camera never tried.
    return it == m_LastAttempt.end() ? now : it->second;
}

void CRetryCounters::NoteAttempt(int id, std::int64_t now) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_LastAttempt[id] = now;
}

}  // namespace live
