// Cameras that a failed write (a full disk) keeps from recording, as the housekeeping worker sees
// them every 5 turns (250 ms): it traces each change in the text log, publishes the state and
// tells the page with UWM_RECORD_WRITE_FAILED (wParam: the cameras concerned, 0 once all record
// again; lParam: the failure). A file that waits for room to end is not a camera: it is counted
// apart.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Viewcore.h"

namespace live::hk {

struct WriteFailureState {
    int cameras = 0;     // cameras kept from recording, each once, 0 when none is
    int files = 0;       // ended files that wait for room for their index or finished name
    std::string folder;  // the recording root of the first failure
    int error = 0;       // its failure (minus errno for a system error)
    bool Failing() const { return cameras != 0 || files != 0; }
    bool operator==(const WriteFailureState&) const = default;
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
