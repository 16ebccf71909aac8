#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/FrameIntervals.h"

namespace {
// The normal interval of a stream is its fastest steady rate, however long the slow stretches
// last; stalls, single odd steps and a clock that starts again do not count.
TEST(FrameIntervals, TheFastestSteadyRateWins) {
    struct Stretch {
        int64_t stepUs;
        int steps;
    };
    struct Case {
        const char* what;
        std::vector<Stretch> stretches;
        int64_t normalUs;
    };
    const Case cases[] = {
        {"nothing yet", {}, 0},
        {"too few steps for a run", {{40000, 7}}, 0},
        {"25 fps", {{40000, 20}}, 40000},
        {"still at 1 fps, then motion at 25 fps", {{1000000, 60}, {40000, 10}}, 40000},
        {"motion, then a long still stretch", {{40000, 10}, {1000000, 600}}, 40000},
        {"12.5 fps with 25 fps bursts of a few frames", {{80000, 40}, {40000, 3}, {80000, 40}}, 80000},
        {"30 fps", {{33333, 30}, {1000000, 30}}, 33333},
        {"a stall past the limit between steady steps", {{100000, 5}, {6000000, 1}, {100000, 5}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFrameIntervals intervals;
        int64_t at = 1000000;
        intervals.AddStamp(at, 5000000);
        for (const Stretch& s : c.stretches) {
            for (int i = 0; i < s.steps; ++i) {
                at += s.stepUs;
                intervals.AddStamp(at, 5000000);
            }
        }
        EXPECT_EQ(c.normalUs, intervals.NormalUs());
    }
}

TEST(FrameIntervals, StampsNotAheadAreLeftOutAndAClockThatStartsAgainIsFollowed) {
    CFrameIntervals intervals;
    int64_t at = 600000000;
    for (int i = 0; i < 4; ++i) {
        intervals.AddStamp(at += 40000, 5000000);
        intervals.AddStamp(at, 5000000);          // the same stamp again (a fragment)
        intervals.AddStamp(at - 20000, 5000000);  // a little back: ignored
    }
    EXPECT_EQ(0, intervals.NormalUs());  // four steps: no run yet
    at = 0;                              // a new clock, 10 minutes back: eight steps from here
    for (int i = 0; i < 9; ++i) {
        intervals.AddStamp(at += 50000, 5000000);
    }
    EXPECT_EQ(50000, intervals.NormalUs());
}
}  // namespace
