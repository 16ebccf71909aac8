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

void CFrameIntervals::Normal(int64_t* steps, int64_t* totalUs) const {
    *steps = 0;
    *totalUs = 0;
    int64_t below = 0;
    int64_t limitUs = 0;
    for (const auto& [ms, c] : m_classes) {
        below += c.count;
        if (2 * below >= m_count) {
            limitUs = c.totalUs / c.count * 3 / 2;  // the median's class stands for the median
            break;
        }
    }
    for (const auto& [ms, c] : m_classes) {
        if (c.totalUs > limitUs * c.count) {
            break;
        }
        *steps += c.count;
        *totalUs += c.totalUs;
    }
}
