#include "media/FrameIntervals.h"

void CFrameIntervals::Clear() {
    m_classes.clear();
    m_count = 0;
}

void CFrameIntervals::Add(int64_t stepUs) {
    if (stepUs <= 0) {
        return;
    }
    Class& c = m_classes[stepUs / 1000];
    ++c.count;
    c.totalUs += stepUs;
    ++m_count;
}

int64_t CFrameIntervals::MedianUs() const {
    int64_t below = 0;
    for (const auto& [ms, c] : m_classes) {
        below += c.count;
        if (2 * below >= m_count) {
            return c.totalUs / c.count;  // the median's class stands for the median
        }
    }
    return 0;
}

void CFrameIntervals::Normal(int64_t* steps, int64_t* totalUs) const {
    *steps = 0;
    *totalUs = 0;
    const int64_t median = MedianUs();
    for (const auto& [ms, c] : m_classes) {
        if (2 * c.totalUs > 3 * median * c.count) {
            break;
        }
        *steps += c.count;
        *totalUs += c.totalUs;
    }
}
