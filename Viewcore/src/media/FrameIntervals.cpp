/*
 * Collects forward steps between stamps in an eight-slot ring. From the eighth step in a row on,
 * each step takes the median of the last eight, and the learned interval only ever falls to it.
 */
#include "media/FrameIntervals.h"

#include <algorithm>

void CFrameIntervals::Clear() {
    m_count = 0;
    m_lastUs = INT64_MIN;
    m_normalUs = 0;
}

void CFrameIntervals::AddStamp(int64_t stampUs, int64_t maxStepUs) {
    if (m_lastUs != INT64_MIN && stampUs <= m_lastUs) {
        if (m_lastUs - stampUs > maxStepUs) {
            m_lastUs = stampUs;  // a new clock
            m_count = 0;
        }
        return;
    }
    const int64_t step = m_lastUs == INT64_MIN ? 0 : stampUs - m_lastUs;
    m_lastUs = stampUs;
    if (step <= 0 || step > maxStepUs) {
        m_count = 0;  // a stall: the run starts again
        return;
    }
    m_steps[m_count % kRun] = step;
    if (++m_count < kRun) {
        return;
    }
    // Example: seven steps of 40000 and one of 200000 give a median of 40000, and later 1 fps runs
    // never raise it.
    std::array<int64_t, kRun> sorted = m_steps;
    std::nth_element(sorted.begin(), sorted.begin() + kRun / 2, sorted.end());
    const int64_t median = sorted[kRun / 2];
    if (m_normalUs == 0 || median < m_normalUs) {
        m_normalUs = median;
    }
}
