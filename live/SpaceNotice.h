// What the Live page says after each storage check: nothing, the low-space text, or, while
// recording is held, that recording stopped, on which folder and why. Recording stopping and
// starting again each write an event-log row. GUI thread.
#pragma once

#include <QString>

namespace live {

class CSpaceNotice {
public:
    // One check's word: the folder below the floor (low), why recording is held (a
    // hk::HoldReason, 0 while it goes on), the floor in MB, the recording folder. Returns the
    // warning text, empty when there is none.
    QString OnCheck(bool low, int holdReason, int floorMb, const QString& folder);
    bool Held() const { return m_bHeld; }

private:
    bool m_bHeld = false;
};

// The text shown while recording is held.
QString RecordingHeldText(int holdReason, int floorMb, const QString& folder);

}  // namespace live
