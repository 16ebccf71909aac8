#include "live/RetryCounters.h"

#include <algorithm>

namespace live {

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
            return count < 0;
    }
}

int CRetryCounters::GetRetryCount(int id) {
    if (id <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    for (const auto& [cid, count] : m_Counters) {
        if (cid == id) {
            return count;
        }
    }
    m_Counters.emplace_back(id, 0);
    return 0;
}

int CRetryCounters::SetRetryCount(int id, int count) {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto& entry : m_Counters) {
        if (entry.first == id) {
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
    return 1;
}

void CRetryCounters::AddRetryCamera(int id, int count) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Counters.emplace_back(id, count > kMaxCount ? 0 : count);
}

void CRetryCounters::ClearRetryCounters() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Counters.clear();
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

}  // namespace live
