// Per-camera retry counters of the connection thread: a camera whose stream keeps failing is
// tried again only on passes 1, 2, 3, 6, 11, 21, 51, 111, 312 and 471 of its failure run.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

namespace live {

bool IsRetryDue(int count);

class CRetryCounters {
public:
    static constexpr int kMaxCount = 600;

    int GetRetryCount(int id);             // 0 for id <= 0; adds (id, 0) when missing
    int SetRetryCount(int id, int count);  // 1 when found; counts above 600 store 0
    int RemoveRetryCamera(int id);         // 1 when found
    void AddRetryCamera(int id, int count);
    void ClearRetryCounters();
    int Peek(int id) const;  // count without adding an entry

private:
    mutable std::mutex m_Lock;
    std::vector<std::pair<int, int>> m_Counters;
};

}  // namespace live
