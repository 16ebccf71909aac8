#include "media/DecodeStamps.h"

#include <algorithm>

CDecodeStamps::CDecodeStamps(int delay)
    : m_depth(std::min(kMaxDepth, static_cast<size_t>(std::max(0, delay)))) {}

void CDecodeStamps::Fill(AVPacket* pkt) {
    if (pkt->dts != AV_NOPTS_VALUE || pkt->pts == AV_NOPTS_VALUE) {
        return;
    }
    const int64_t pts = pkt->pts;
    const auto ahead = static_cast<size_t>(
        std::count_if(m_recent.begin(), m_recent.end(), [&](int64_t p) { return p > pts; }));
    if (ahead > kMaxDepth) {
        // The clock moved back: the stamps start afresh from here.
        m_recent.clear();
        m_largest.clear();
        m_lastDts = INT64_MIN;
    } else {
        m_depth = std::max(m_depth, ahead);
    }
    m_recent.push_back(pts);
    if (m_recent.size() > kRecent) {
        m_recent.erase(m_recent.begin());
    }
    m_largest.insert(std::upper_bound(m_largest.begin(), m_largest.end(), pts), pts);
    while (m_largest.size() > m_depth + 1) {
        m_largest.erase(m_largest.begin());
    }
    int64_t dts = m_largest.front();
    if (m_lastDts != INT64_MIN && dts <= m_lastDts) {
        dts = m_lastDts + 1;  // the first pictures, before the depth was known
    }
    m_lastDts = dts;
    pkt->dts = dts;
}
