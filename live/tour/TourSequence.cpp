/*
 * Steps a touring cell through its round's camera entries: Start copies the round and resets to
 * entry 0, and each Tick counts up to the current entry's duration, then moves on. It wraps to
 * entry 0 at the first empty camera slot or after the tenth. The caller's exists and readable
 * checks decide whether to end the tour or skip an entry.
 */
#include "live/tour/TourSequence.h"

namespace live {

void CTourSequence::Start(const RoundRecord& round) {
    m_Round = round;
    m_nIndex = 0;
    m_nTicks = 0;
}

int CTourSequence::CameraId() const {
    if (m_nIndex < 0 || m_nIndex >= kTourMaxEntries) {
        return 0;
    }
    return m_Round.camera[m_nIndex] > 0 ? m_Round.camera[m_nIndex] : 0;
}

int CTourSequence::EntryCount() const {
    int n = 0;
    while (n < kTourMaxEntries && m_Round.camera[n] > 0) {
        ++n;
    }
    return n;
}

TourStep CTourSequence::Tick(const CameraCheck& exists, const CameraCheck& readable) {
    const int entries = EntryCount();
    bool any = false;
    for (int i = 0; i < entries && !any; ++i) {
        any = exists(m_Round.camera[i]);
    }
    // An empty round (first camera slot 0) also leaves any false, so it ends at once.
    if (!any) {
        return {TourStep::kEnd, m_nIndex, 0};
    }
    ++m_nTicks;
    // Example: with duration 5, ticks 1 to 4 return kStay and tick 5 moves on.
    if (m_nTicks < m_Round.duration[m_nIndex < 0 || m_nIndex >= kTourMaxEntries ? 0 : m_nIndex]) {
        return {TourStep::kStay, m_nIndex, CameraId()};
    }
    ++m_nIndex;
    if (m_nIndex < 0 || m_nIndex >= kTourMaxEntries || m_Round.camera[m_nIndex] <= 0) {
        m_nIndex = 0;
        m_nTicks = 1;
    }
    const int id = m_Round.camera[m_nIndex];
    if (!readable(id)) {
        // Wait on this entry only when another follows; otherwise start over.
        const int next = m_nIndex + 1;
        if (next >= kTourMaxEntries || m_Round.camera[next] <= 0) {
            m_nIndex = 0;
        }
        return {TourStep::kSkip, m_nIndex, CameraId()};
    }
    m_nTicks = 0;
    return {TourStep::kSwitch, m_nIndex, id};
}

}  // namespace live
