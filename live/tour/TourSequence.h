// The order in which a touring cell shows its cameras: one step per second of the cell's tour
// timer, each entry for its own number of seconds, then around again. Pure: the caller brings
// the seconds (one Tick each) and says which cameras still exist, so a table of ticks can prove
// which camera shows when. GUI thread only (owned by one cell).
#pragma once

#include <functional>

#include "core/db/Records.h"

namespace live {

// Entries a tour may hold; the rest of a row's arrays is never used.
constexpr int kTourMaxEntries = 10;

struct TourStep {
    enum Kind {
        kStay,    // keep showing the current camera
        kEnd,     // none of the tour's cameras exists any more: end the tour
        kSkip,    // the next entry's camera row is gone: reread the row, keep the picture
        kSwitch,  // show the entry's camera now
    };
    Kind kind = kStay;
    int index = 0;
    int cameraId = 0;
};

class CTourSequence {
public:
    // exists: the camera is known (engine or table camera); readable: its camera row reads.
    using CameraCheck = std::function<bool(int cameraId)>;

    void Start(const RoundRecord& round);
    // A fresh copy of the row (edits take effect) without losing the place in the tour.
    void SetRound(const RoundRecord& round) { m_Round = round; }
    const RoundRecord& Round() const { return m_Round; }
    int Index() const { return m_nIndex; }
    int Ticks() const { return m_nTicks; }
    // The camera shown now; 0 for none.
    int CameraId() const;
    // The ids of the entries up to the first empty one.
    int EntryCount() const;
    TourStep Tick(const CameraCheck& exists, const CameraCheck& readable);

private:
    RoundRecord m_Round{};
    int m_nIndex = 0;
    int m_nTicks = 0;
};

}  // namespace live
