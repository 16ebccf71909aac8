/*
 * Exercises CTimeManager's schedule logic at two levels. First, a table of IsInside cases checks
 * single entries at fixed weekday times. Then a fixture drives a CIpCamera's time manager tick by
 * tick against a manual clock. The fixture calls OnTimer directly instead of waiting for a timer,
 * so tick counts in the tests stand for when checks happen. The camera's motion-detect flag shows
 * the result of each check, while AddMotionSaveTime and ResetMotionSaveTime change the schedule
 * list between ticks.
 */
#include <gtest/gtest.h>

#include "camera/IpCamera.h"
#include "os/Clock.h"
#include "schedule/TimeManager.h"

namespace {

// Flags only the one weekday given; the value-initialised entry leaves every other day at zero.
_record_time_t Entry(int day, int sh, int sm, int eh, int em) {
    _record_time_t e{};
    e.week[day] = 1;
    e.start_hour = sh;
    e.start_min = sm;
    e.end_hour = eh;
    e.end_min = em;
    return e;
}

std::tm At(int wday, int h, int m, int s) {
    std::tm t{};
    t.tm_wday = wday;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

TEST(TimeManager, InsideTestBoundaries) {
    const auto monday = Entry(1, 8, 0, 17, 30);
    // Its end lies before its start, and the cases expect both 23:00 and 01:00 outside, so this
    // entry does not wrap past midnight.
    const auto night = Entry(1, 22, 0, 2, 0);
    const auto allDay = Entry(1, 0, 0, 24, 0);
    // 17:30:59 counts as inside while 17:31:00 does not, so the end minute holds through its last
    // second.
    struct Case {
        const _record_time_t* e;
        std::tm t;
        bool inside;
    } cases[] = {
        {&monday, At(1, 8, 0, 0), true},    {&monday, At(1, 17, 30, 59), true},
        {&monday, At(1, 7, 59, 59), false}, {&monday, At(1, 17, 31, 0), false},
        {&monday, At(2, 12, 0, 0), false},  {&night, At(1, 23, 0, 0), false},
        {&night, At(1, 1, 0, 0), false},    {&allDay, At(1, 23, 59, 59), true},
        {&allDay, At(0, 12, 0, 0), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CTimeManager::IsInside(*c.e, c.t), c.inside)
            << c.t.tm_wday << " " << c.t.tm_hour << ":" << c.t.tm_min << ":" << c.t.tm_sec;
    }
}

class ScheduleTicks : public ::testing::Test {
protected:
    // Installs the manual clock so the camera reads this test's time; TearDown clears it before
    // the member clock is destroyed.
    void SetUp() override { OsSetClock(&clock); }
    void TearDown() override { OsSetClock(nullptr); }
    void Tick(int n) {
        for (int i = 0; i < n; ++i) {
            cam.m_TimeManager.OnTimer();
        }
    }
    OsManualClock clock{2024, 1, 1, 12, 0, 0};  // a Monday
    CIpCamera cam;
};

TEST_F(ScheduleTicks, FirstCheckComesFourSecondsAfterStart) {
    ASSERT_EQ(cam.AddMotionSaveTime(Entry(1, 8, 0, 17, 30)), 0);
    // 79 ticks leave detection off and the 80th turns it on, so the first check lands on tick 80.
    Tick(79);
    EXPECT_FALSE(cam.IsMotionDetectEnable());
    Tick(1);
    EXPECT_TRUE(cam.IsMotionDetectEnable());
    // Moving past 17:30 must switch detection off within 20 more ticks.
    clock.Set(2024, 1, 1, 17, 31, 0);
    Tick(20);
    EXPECT_FALSE(cam.IsMotionDetectEnable());
}

TEST_F(ScheduleTicks, PushDoesNotDropInsideStateInBetween) {
    cam.AddMotionSaveTime(Entry(1, 8, 0, 17, 30));
    Tick(80);
    ASSERT_TRUE(cam.IsMotionDetectEnable());
    Tick(15);
    // After 95 ticks the list is emptied; the ten single ticks that follow cross the next check
    // with that empty list, yet detection must stay on.
    cam.ResetMotionSaveTime();  // a push straddling the next check
    for (int i = 0; i < 10; ++i) {
        Tick(1);
        EXPECT_TRUE(cam.IsMotionDetectEnable());
    }
    cam.AddMotionSaveTime(Entry(1, 8, 0, 17, 30));
    for (int i = 0; i < 60; ++i) {
        Tick(1);
        EXPECT_TRUE(cam.IsMotionDetectEnable());
    }
    // An emptied list does take effect once the push is over.
    cam.ResetMotionSaveTime();
    Tick(60);
    EXPECT_FALSE(cam.IsMotionDetectEnable());
}

// A reopened stream's schedules, once pushed, are checked at the next tick instead of after
// the start delay; a push that follows still waits until it is over.
TEST_F(ScheduleTicks, CheckSoonEndsTheStartDelay) {
    // Reset(true) restarts the start delay, so five ticks are not enough for a check.
    cam.m_TimeManager.Reset(true);
    ASSERT_EQ(cam.AddMotionSaveTime(Entry(1, 8, 0, 17, 30)), 0);
    Tick(5);
    EXPECT_FALSE(cam.IsMotionDetectEnable());
    // CheckSoon returns 0 and moves the check to the very next tick.
    ASSERT_EQ(cam.m_TimeManager.CheckSoon(), 0);
    Tick(1);
    EXPECT_TRUE(cam.IsMotionDetectEnable());

    cam.m_TimeManager.Reset(true);
    // Reset(true) also clears the detection state at once.
    EXPECT_FALSE(cam.IsMotionDetectEnable());
    cam.m_TimeManager.CheckSoon();
    cam.ResetMotionSaveTime();  // a push straddling the early check
    Tick(1);
    // The early check does not act on the list emptied while the push is under way; once the entry
    // is added back, a check within 20 ticks turns detection on.
    EXPECT_FALSE(cam.IsMotionDetectEnable());
    cam.AddMotionSaveTime(Entry(1, 8, 0, 17, 30));
    Tick(20);
    EXPECT_TRUE(cam.IsMotionDetectEnable());
}

TEST_F(ScheduleTicks, AfterFreeNothingIsAccepted) {
    EXPECT_EQ(cam.m_TimeManager.Free(), 0);
    // A second Free fails with -1. Schedule changes and OnTimer fail the same way afterwards, and
    // ticking no longer enables detection.
    EXPECT_EQ(cam.m_TimeManager.Free(), -1);
    EXPECT_EQ(cam.AddMotionSaveTime(Entry(1, 0, 0, 24, 0)), -1);
    EXPECT_EQ(cam.ResetAutoSaveTime(), -1);
    EXPECT_EQ(cam.m_TimeManager.OnTimer(), -1);
    Tick(100);
    EXPECT_FALSE(cam.IsMotionDetectEnable());
}

}  // namespace
