// Cameras that a failed write (a full disk) keeps from recording, as the housekeeping worker sees
// them every 5 turns (250 ms): it traces each change in the text log, publishes the state and
// tells the page with UWM_RECORD_WRITE_FAILED (wParam: the cameras concerned, 0 once all record
// again).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Viewcore.h"

namespace live::hk {

struct WriteFailureState {
    int cameras = 0;     // cameras kept from recording, 0 when none is
    std::string folder;  // the recording root of the first of them
    int error = 0;       // its failure (minus errno for a system error)
};

class CWriteFailureWatch {
public:
    using Source = std::function<std::vector<RecordWriteFailure>()>;
    explicit CWriteFailureWatch(Source source) : m_source(std::move(source)) {}
    // Housekeeping thread: reads the engine's failures and publishes them; true when they
    // changed since the last look.
    bool Look();

private:
    Source m_source;
    WriteFailureState m_last;
};

// The state last published; any thread.
WriteFailureState LastWriteFailure();

}  // namespace live::hk
