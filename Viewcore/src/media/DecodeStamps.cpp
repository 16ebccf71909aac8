#include "media/DecodeStamps.h"

#include <algorithm>

CDecodeStamps::CDecodeStamps(int delay)
    : m_depth(std::min(kMaxDepth, static_cast<size_t>(std::max(0, delay)))) {}

// A picture shown before pictures sent ahead of it has a time between theirs. A stream that has shown
// no reordering over enough pictures has no room between its stamps: a stamp a few pictures back
// is its clock moving back (a sender report re-syncing it), not a B-frame.
bool CDecodeStamps::FillsAHole(int64_t pts) const {
    if (m_depth > 0 || m_recent.size() < kRecent / 2) {
        return true;
    }
    std::vector<int64_t> sorted = m_recent;
    std::sort(sorted.begin(), sorted.end());
    int64_t step = INT64_MAX;
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i] > sorted[i - 1]) {
            step = std::min(step, sorted[i] - sorted[i - 1]);
        }
    }
    const auto above = std::upper_bound(sorted.begin(), sorted.end(), pts);
    if (step == INT64_MAX || above == sorted.begin() || above == sorted.end()) {
        return false;
    }
    const int64_t below = *(above - 1);
    return *above - below > step * 3 / 2 && pts - below > step / 2 && *above - pts > step / 2;
}

void CDecodeStamps::Fill(AVPacket* pkt) {
    if (pkt->dts != AV_NOPTS_VALUE || pkt->pts == AV_NOPTS_VALUE) {
        return;
    }
    const int64_t pts = pkt->pts;
    const auto ahead = static_cast<size_t>(
        std::count_if(m_recent.begin(), m_recent.end(), [&](int64_t p) { return p > pts; }));
    if (ahead > kMaxDepth || (ahead > 0 && !FillsAHole(pts))) {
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
