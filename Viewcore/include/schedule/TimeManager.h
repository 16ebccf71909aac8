#pragma once

#include <ctime>
#include <vector>

#include "schedule/RecordTime.h"

class CIpCamera;

// A camera's weekly record and motion schedules. Ticked every 50 ms by the manager thread; about
// once a second it tells the camera when "inside" changes. Lists are guarded by the owner's lock.
class CTimeManager {
public:
    CTimeManager() = default;
    CTimeManager(const CTimeManager&) = delete;
    CTimeManager& operator=(const CTimeManager&) = delete;

    int Init(CIpCamera* owner);
    // Ends the schedules for good: later adds, resets and ticks return -1.
    int Free();
    int AddAutoSaveTime(const _record_time_t& entry);
    int AddMotionSaveTime(const _record_time_t& entry);
    int ResetAutoSaveTime();
    int ResetMotionSaveTime();
    bool CheckAutoSaveTime();
    bool CheckMotionSaveTime();
    int OnTimer();
    // Both states fall to false and the owner is told; restartDelay waits 4 s before the next check.
    int Reset(bool restartDelay);
    // Ends a restarted delay: the next tick checks. The main program calls it once the schedules
    // of a reopened stream are pushed, so recording goes on at once after a reconnect.
    int CheckSoon();

    // Whether the local time t lies inside the entry (both ends inclusive to the minute).
    static bool IsInside(const _record_time_t& entry, const std::tm& t);
    static bool IsInsideAny(const std::vector<_record_time_t>& list, const std::tm& t);

private:
    class OwnerLock;

    CIpCamera* m_pOwner = nullptr;
    bool m_bInit = false;
    int m_nTick = 0;
    // A schedule push is a reset followed by adds; checks wait until the lists are quiet so that a
    // push does not close and reopen a running file.
    int m_nLastEditTick = -1000;
    std::vector<_record_time_t> m_autoList;
    std::vector<_record_time_t> m_motionList;
    bool m_bInAuto = false;
    bool m_bInMotion = false;
    bool m_bCheckDue = false;
};
