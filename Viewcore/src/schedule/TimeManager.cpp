/*
 * Decides from weekly time windows whether automatic and motion recording should be on, and tells
 * the owning camera when either answer changes. The Add and Reset calls fill two window lists.
 * OnTimer counts ticks, waits out a start delay and a quiet spell after the last list edit, then
 * tests the local time against both lists. Init, IsInside and IsInsideAny take no lock; the other
 * methods take the owner's camera lock.
 */
#include "schedule/TimeManager.h"

#include <algorithm>

#include "camera/IpCamera.h"
#include "os/Clock.h"

// Holds the owner's camera lock (recursive) for the scope; no-op without an owner.
class CTimeManager::OwnerLock {
public:
    explicit OwnerLock(CIpCamera* owner) : m_owner(owner) {
        if (m_owner) {
            m_owner->IpcLock();
        }
    }
    ~OwnerLock() {
        if (m_owner) {
            m_owner->IpcUnLock();
        }
    }
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;

private:
    CIpCamera* m_owner;
};

namespace {
// At 20 ticks a second, the first check comes after three seconds.
constexpr int kFirstCheckAfter = 60;  // ticks
constexpr int kCheckEvery = 20;       // ticks (one second)
constexpr int kQuietTicks = 20;       // ticks without a list edit before a check
}  // namespace

int CTimeManager::Init(CIpCamera* owner) {
    if (m_bInit) {
        return -1;
    }
    m_autoList.clear();
    m_motionList.clear();
    m_pOwner = owner;
    m_bInit = true;
    m_nTick = 0;
    return 0;
}

int CTimeManager::Free() {
    OwnerLock lock(m_pOwner);
    if (!m_bInit) {
        return -1;
    }
    // Swapping with empty vectors frees their storage, which clear would keep.
    std::vector<_record_time_t>().swap(m_autoList);
    std::vector<_record_time_t>().swap(m_motionList);
    m_bInit = false;
    return 0;
}

int CTimeManager::AddAutoSaveTime(const _record_time_t& entry) {
    OwnerLock lock(m_pOwner);
    if (!m_bInit) {
        return -1;
    }
    m_autoList.push_back(entry);
    // The tick of each edit lets OnTimer hold off while a list is sent entry by entry.
    m_nLastEditTick = m_nTick;
    return 0;
}

int CTimeManager::AddMotionSaveTime(const _record_time_t& entry) {
    OwnerLock lock(m_pOwner);
    if (!m_bInit) {
        return -1;
    }
    m_motionList.push_back(entry);
    m_nLastEditTick = m_nTick;
    return 0;
}

int CTimeManager::ResetAutoSaveTime() {
    OwnerLock lock(m_pOwner);
    if (!m_bInit) {
        return -1;
    }
    m_autoList.clear();
    m_nLastEditTick = m_nTick;
    return 0;
}

int CTimeManager::ResetMotionSaveTime() {
    OwnerLock lock(m_pOwner);
    if (!m_bInit) {
        return -1;
    }
    m_motionList.clear();
    m_nLastEditTick = m_nTick;
    return 0;
}

// Both ends count to the minute and a window cannot cross midnight. For 8:30 to 17:15, 8:30 and
// 17:15 match but 8:29 and 17:16 do not; an entry whose start hour is after its end hour matches
// nothing.
bool CTimeManager::IsInside(const _record_time_t& e, const std::tm& t) {
    const int w = t.tm_wday;
    const int h = t.tm_hour;
    const int m = t.tm_min;
    if (w < 0 || w > 6 || e.week[w] == 0) {
        return false;
    }
    if (h < e.start_hour || h > e.end_hour) {
        return false;
    }
    if (h == e.start_hour && m < e.start_min) {
        return false;
    }
    if (h == e.end_hour && m > e.end_min) {
        return false;
    }
    return true;
}

bool CTimeManager::IsInsideAny(const std::vector<_record_time_t>& list, const std::tm& t) {
    for (const auto& e : list) {
        if (IsInside(e, t)) {
            return true;
        }
    }
    return false;
}

bool CTimeManager::CheckAutoSaveTime() {
    OwnerLock lock(m_pOwner);
    return IsInsideAny(m_autoList, OsLocalTime());
}

bool CTimeManager::CheckMotionSaveTime() {
    OwnerLock lock(m_pOwner);
    return IsInsideAny(m_motionList, OsLocalTime());
}

int CTimeManager::OnTimer() {
    bool autoChanged = false;
    bool motionChanged = false;
    bool inAuto = false;
    bool inMotion = false;
    CIpCamera* owner = nullptr;
    {
        OwnerLock lock(m_pOwner);
        if (!m_bInit || !m_pOwner) {
            return -1;
        }
        ++m_nTick;
        // Example: tick 80 is a multiple of 20, so a check is tried. An edit at tick 70 defers it
        // and sets it due; it then runs at tick 90, the first tick 20 past the edit.
        if (m_nTick <= kFirstCheckAfter || (m_nTick % kCheckEvery != 0 && !m_bCheckDue)) {
            return 0;
        }
        if (m_nTick - m_nLastEditTick < kQuietTicks) {
            m_bCheckDue = true;  // check as soon as the push is over
            return 0;
        }
        m_bCheckDue = false;
        const std::tm now = OsLocalTime();
        inAuto = IsInsideAny(m_autoList, now);
        inMotion = IsInsideAny(m_motionList, now);
        // Only a change since the last check is reported, so a steady state sends nothing.
        autoChanged = inAuto != m_bInAuto;
        motionChanged = inMotion != m_bInMotion;
        m_bInAuto = inAuto;
        m_bInMotion = inMotion;
        owner = m_pOwner;
    }
    // The owner is called only after the lock is released.
    if (autoChanged) {
        owner->NotifyAutoSave(inAuto ? 1 : 0);
    }
    if (motionChanged) {
        owner->NotifyMotionSave(inMotion ? 1 : 0);
    }
    return 0;
}

int CTimeManager::CheckSoon() {
    OwnerLock lock(m_pOwner);
    if (!m_bInit) {
        return -1;
    }
    // The tick is now at least 60 and the last edit 20 or more ticks back, so the next OnTimer
    // passes both waits and checks.
    m_nTick = std::max(m_nTick, kFirstCheckAfter);
    m_nLastEditTick = std::min(m_nLastEditTick, m_nTick - kQuietTicks);
    m_bCheckDue = true;
    return 0;
}

int CTimeManager::Reset(bool restartDelay) {
    CIpCamera* owner = nullptr;
    {
        OwnerLock lock(m_pOwner);
        m_bInAuto = false;
        m_bInMotion = false;
        if (restartDelay) {
            m_nTick = 0;
            m_nLastEditTick = -1000;
            m_bCheckDue = false;
        }
        owner = m_pOwner;
    }
    // Both states are reported off. The next check reports on again for any window the time falls
    // in, since the stored states are now off.
    if (owner) {
        owner->NotifyAutoSave(0);
        owner->NotifyMotionSave(0);
    }
    return 0;
}
