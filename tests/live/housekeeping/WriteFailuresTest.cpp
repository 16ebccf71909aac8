// What the housekeeping worker makes of the engine's failed writes: each camera kept from the
// disk counts once, and a file that a failed write ended and that waits for room to end is no
// camera.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "live/housekeeping/WriteFailures.h"

using live::hk::CWriteFailureWatch;
using live::hk::LastWriteFailure;
using live::hk::WriteFailureState;

TEST(WriteFailures, EachCameraCountsOnceAndFilesWaitingToEndApart) {
    std::vector<RecordWriteFailure> now;
    CWriteFailureWatch watch([&] { return now; });
    const auto waitingFile = [](int camera, const char* name) {
        return RecordWriteFailure{camera, "/disk", -ENOSPC,
                                  std::string("/disk/ZTX/Cam+1/OV_Record/2026-03-15/") + name};
    };
    // Four cameras held from the disk, four ended files waiting for their index, and one of the
    // cameras with a file whose finished name the folder refused.
    const std::vector<RecordWriteFailure> files = {waitingFile(-1, "a.avi"), waitingFile(-1, "b.avi"),
                                                   waitingFile(-1, "c.avi"), waitingFile(-1, "d.avi"),
                                                   waitingFile(2, "e.avi")};
    now = {{1, "/disk", -ENOSPC}, {2, "/disk", -ENOSPC}, {3, "/disk", -ENOSPC}, {4, "/disk", -ENOSPC}};
    now.insert(now.end(), files.begin(), files.end());
    struct Step {
        const char* name;
        std::vector<RecordWriteFailure> failures;
        bool changed;
        int cameras, waiting;
    } steps[] = {
        {"held full", now, true, 4, 5},
        {"nothing changed", now, false, 4, 5},
        {"the cameras record again, the files still wait", files, true, 0, 5},
        {"every file ended", {}, true, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        now = step.failures;
        EXPECT_EQ(watch.Look(), step.changed);
        const WriteFailureState state = LastWriteFailure();
        EXPECT_EQ(state.cameras, step.cameras);
        EXPECT_EQ(state.files, step.waiting);
        EXPECT_EQ(state.Failing(), step.cameras + step.waiting > 0);
    }
}
