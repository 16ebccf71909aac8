// When the event log says recording stopped and when it went on: one pair of rows for each time
// recording stops, whether a check holds it, a failed write keeps it from the disk, or both, and
// none for the moments between a check that holds it and one that lets it go on while the folder
// stays below the floor. The rows are read from the event log.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "live/SpaceNotice.h"
#include "live/housekeeping/StorageCheck.h"
#include "tests/live/housekeeping/RecordingFolder.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"
#include "users/log/LogWriter.h"

namespace {

using live::hk::HoldReason;

// One word to the page: a check (low, held) or a change of the failed-write state.
struct Step {
    enum Kind { Check, Failure } kind;
    bool low = false;
    bool held = false;  // a check: recording held; a failure: a failed write keeps a camera off disk
};

Step CheckHeld() {
    return {Step::Check, true, true};
}
Step CheckLowGoesOn() {
    return {Step::Check, true, false};
}
Step CheckRoom() {
    return {Step::Check, false, false};
}
Step Failing() {
    return {Step::Failure, false, true};
}
Step Cleared() {
    return {Step::Failure, false, false};
}

constexpr int kStop = kLogEventRecordingStopped;
constexpr int kGo = kLogEventRecordingResumed;

TEST(RecordingEpisode, OnePairOfEventRowsForEachTimeRecordingStops) {
    EnsureApp("live_housekeeping_page_test");
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> rows;
    } cases[] = {
        {"held, then a check finds room", {CheckHeld(), CheckHeld(), CheckRoom()}, {kStop, kGo}},
        {"the hold's stop ends the failed write: no row until a check finds room",
         {Failing(), CheckHeld(), Cleared(), CheckHeld(), CheckLowGoesOn(), CheckRoom()},
         {kStop, kGo}},
        {"other data keeps the folder full: held, a file deleted, recording goes on, held again",
         {CheckHeld(), CheckLowGoesOn(), CheckHeld(), CheckLowGoesOn(), CheckHeld(), CheckLowGoesOn()},
         {kStop}},
        {"a failed write, then a new file on disk and a check with room",
         {Failing(), Cleared(), CheckRoom()},
         {kStop, kGo}},
        {"a check with room while the write still fails ends nothing", {Failing(), CheckRoom()}, {kStop}},
        {"the failure ended but no check has found room yet",
         {Failing(), Cleared(), CheckLowGoesOn()},
         {kStop}},
        {"two times recording stops",
         {CheckHeld(), CheckRoom(), Failing(), Cleared(), CheckRoom()},
         {kStop, kGo, kStop, kGo}},
        {"a low folder that never stops recording", {CheckLowGoesOn(), CheckRoom(), CheckLowGoesOn()}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramDir home;
        live::CSpaceNotice notice;
        for (const Step& s : c.steps) {
            if (s.kind == Step::Check) {
                notice.OnCheck(s.low, static_cast<int>(s.held ? HoldReason::NoRoom : HoldReason::None), 64,
                               "/rec");
            } else {
                notice.OnWriteFailure(s.held, "/rec", -ENOSPC);
            }
        }
        std::vector<int> events;
        for (const auto& [event, detail] : hktest::RecordingRows()) {
            events.push_back(event);
        }
        EXPECT_EQ(events, c.rows);
    }
}

// The rows say where and, for a failed write, why.
TEST(RecordingEpisode, TheRowsNameTheFolderAndTheFailure) {
    EnsureApp("live_housekeeping_page_test");
    TempProgramDir home;
    live::CSpaceNotice notice;
    notice.OnWriteFailure(true, "/rec", -ENOSPC);
    notice.OnCheck(true, static_cast<int>(HoldReason::NoRoom), 64, "/rec");
    notice.OnWriteFailure(false, "/rec", 0);
    notice.OnCheck(false, 0, 64, "/rec");
    EXPECT_EQ(hktest::RecordingRows(),
              (std::vector<std::pair<int, std::string>>{{kStop, "/rec: disk full"}, {kGo, "/rec"}}));
}

}  // namespace
