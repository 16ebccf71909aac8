#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "live/RetryCounters.h"

using namespace live;

TEST(RetryCounters, FailingCameraIsTriedOnTheScheduledPasses) {
    CRetryCounters counters;
    std::vector<int> tried;
    for (int pass = 1; pass <= 1300; ++pass) {
        const int count = counters.GetRetryCount(7);
        if (IsRetryDue(count)) {
            tried.push_back(pass);  // the open fails
        }
        counters.SetRetryCount(7, count + 1);
    }
    const std::vector<int> first(tried.begin(), tried.begin() + 10);
    EXPECT_EQ(first, (std::vector<int>{1, 2, 3, 6, 11, 21, 51, 111, 312, 471}));
    // After 600 the counter starts again at 0: pass 602 is the first of the next run.
    ASSERT_GT(tried.size(), 10u);
    EXPECT_EQ(tried[10], 602);
    EXPECT_EQ(counters.GetRetryCount(0), 0);
    EXPECT_EQ(counters.RemoveRetryCamera(7), 1);
    EXPECT_EQ(counters.RemoveRetryCamera(7), 0);
    EXPECT_EQ(counters.SetRetryCount(7, 1), 0);
}

// With passes 5 s apart: a watched camera keeps the early passes and then never waits more than
// 60 s; an unwatched one keeps the plain schedule.
TEST(RetryCounters, WatchedCameraWaitsAtMostAMinute) {
    for (bool watched : {true, false}) {
        CRetryCounters counters;
        std::vector<int> tried;
        for (int pass = 1; pass <= 700; ++pass) {
            const std::int64_t now = std::int64_t(pass) * 5000;
            const int count = counters.GetRetryCount(7);
            if (IsRetryDue(count, now - counters.LastAttempt(7, now), watched)) {
                counters.NoteAttempt(7, now);
                tried.push_back(pass);
            }
            counters.SetRetryCount(7, count + 1);
        }
        const std::vector<int> early(tried.begin(), tried.begin() + 6);
        EXPECT_EQ(early, (std::vector<int>{1, 2, 3, 6, 11, 21})) << watched;
        int widest = 0;
        for (std::size_t i = 1; i < tried.size(); ++i) {
            widest = std::max(widest, (tried[i] - tried[i - 1]) * 5);
        }
        if (watched) {
            EXPECT_LE(widest, 60);
        } else {
            EXPECT_EQ(widest, (312 - 111) * 5);
        }
    }
}
