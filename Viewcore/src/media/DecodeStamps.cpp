#include "media/DecodeStamps.h"

#include <algorithm>

CDecodeStamps::CDecodeStamps(int delay)
    : m_depth(std::min(kMaxDepth, static_cast<size_t>(std::max(0, delay)))) {}

namespace {
std::vector<int64_t> Sorted(std::vector<int64_t> stamps) {
    std::sort(stamps.begin(), stamps.end());
    return stamps;
}

// The stamps' grid: the shortest step between two of them (0 when unknown).
int64_t GridStep(const std::vector<int64_t>& sorted) {
    int64_t step = 0;
    for (size_t i = 1; i < sorted.size(); ++i) {
        const int64_t d = sorted[i] - sorted[i - 1];
        step = d > 0 && (step == 0 || d < step) ? d : step;
    }
    return step;
}
}  // namespace

// A picture shown before pictures sent ahead of it has a time between theirs. A stream that has shown
// no reordering over enough pictures has no room between its stamps: a stamp a few pictures back
// is its clock moving back (a sender report re-syncing it), not a B-frame.
bool CDecodeStamps::FillsAHole(int64_t pts) const {
    if (m_depth > 0 || m_recent.size() < kRecent / 2) {
        return true;
    }
    const std::vector<int64_t> sorted = Sorted(m_recent);
    const int64_t step = GridStep(sorted);
    const auto above = std::upper_bound(sorted.begin(), sorted.end(), pts);
    if (step == 0 || above == sorted.begin() || above == sorted.end()) {
        return false;
    }
    const int64_t below = *(above - 1);
    return *above - below > step * 3 / 2 && pts - below > step / 2 && *above - pts > step / 2;
}

// The stamp the next picture would have had on the old clock, as the stream's pictures have come:
// after a reference picture the B-frame that came first after the last one, else the first
// B-frame still missing, else the next reference picture, as far ahead as the last one came.
int64_t CDecodeStamps::ExpectedNext() const {
    if (m_lastWasAhead && m_firstAfterAhead > 0) {
        return m_aheadOf + m_firstAfterAhead;
    }
    const std::vector<int64_t> sorted = Sorted(m_recent);
    const int64_t step = GridStep(sorted);
    for (size_t i = 1; i < sorted.size() && step > 0; ++i) {
        if (sorted[i] - sorted[i - 1] > step * 3 / 2 && sorted[i - 1] + step > m_lastDts) {
            return sorted[i - 1] + step;
        }
    }
    return sorted.back() + (m_advance > 0 ? m_advance : step);
}

void CDecodeStamps::NoteOrder(int64_t pts) {
    const int64_t latest = m_recent.empty() ? INT64_MIN : *std::max_element(m_recent.begin(), m_recent.end());
    if (m_lastWasAhead && pts < latest) {
        m_firstAfterAhead = pts - m_aheadOf;
    }
    m_lastWasAhead = latest != INT64_MIN && pts > latest;
    if (m_lastWasAhead) {
        m_advance = pts - latest;
        m_aheadOf = latest;
    }
}

void CDecodeStamps::Fill(AVPacket* pkt) {
    if (pkt->dts != AV_NOPTS_VALUE || pkt->pts == AV_NOPTS_VALUE) {
        return;
    }
    const int64_t pts = pkt->pts;
    const auto ahead = static_cast<size_t>(
        std::count_if(m_recent.begin(), m_recent.end(), [&](int64_t p) { return p > pts; }));
    const bool movedBack = ahead > kMaxDepth || (ahead > 0 && !FillsAHole(pts));
    if (movedBack && m_depth > 0 && m_lastDts != INT64_MIN && !m_recent.empty()) {
        // The clock moved back in a stream with B-frames: the stamps go on as if it had always
        // been where it is now, so the pictures after it keep the steps of their decoding order.
        const int64_t shift = pts - ExpectedNext();
        m_lastDts += shift;
        m_aheadOf += shift;
        for (int64_t& v : m_recent) {
            v += shift;
        }
        for (int64_t& v : m_largest) {
            v += shift;
        }
    } else if (movedBack) {
        // The clock moved back: the stamps start afresh from here.
        m_recent.clear();
        m_largest.clear();
        m_lastDts = INT64_MIN;
        m_lastWasAhead = false;
    } else {
        m_depth = std::max(m_depth, ahead);
    }
    NoteOrder(pts);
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
