#include "media/DecodeStamps.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

CDecodeStamps::CDecodeStamps(int delay)
    : m_depth(std::min(kMaxDepth, static_cast<size_t>(std::max(0, delay)))) {}

namespace {
std::vector<int64_t> Sorted(std::vector<int64_t> stamps) {
    std::sort(stamps.begin(), stamps.end());
    return stamps;
}

// The stamps' grid: their middle step (0 when unknown), which one stamp off the grid (a clock
// moved by part of a step) does not shrink.
int64_t GridStep(const std::vector<int64_t>& sorted) {
    std::vector<int64_t> steps;
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i] > sorted[i - 1]) {
            steps.push_back(sorted[i] - sorted[i - 1]);
        }
    }
    if (steps.empty()) {
        return 0;
    }
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2),
                     steps.end());
    return steps[steps.size() / 2];
}

// Whether a stamp lies in room between two of the sorted stamps that is more than a picture
// wide, away from both: where a picture shown before ones sent ahead of it falls.
bool InHole(const std::vector<int64_t>& sorted, int64_t pts) {
    const int64_t step = GridStep(sorted);
    const auto above = std::upper_bound(sorted.begin(), sorted.end(), pts);
    if (step == 0 || above == sorted.begin() || above == sorted.end()) {
        return false;
    }
    const int64_t below = *(above - 1);
    return *above - below > step * 3 / 2 && pts - below > step / 2 && *above - pts > step / 2;
}
}  // namespace

// A picture shown before pictures sent ahead of it has a time between theirs. Once enough
// pictures show the stamps' grid, a stamp behind more pictures than the stream has shown B-frames
// for that finds no room between them is the clock moving back (a sender report re-syncing it),
// not a deeper B-frame. (Within the known depth the grid is not asked: a rate that rises makes
// B-frames of the new rate look crowded on the old grid.)
bool CDecodeStamps::FillsAHole(int64_t pts, size_t ahead) const {
    return (m_depth > 0 && ahead <= m_depth) || m_recent.size() < kRecent / 2 ||
           InHole(Sorted(m_recent), pts);
}

// After the clock moved back, a B-frame the camera took before the move is sent after the first
// picture on the new clock, still stamped by the old: ahead of every stamp, and in room between
// them once moved as the clock did.
bool CDecodeStamps::TakenBeforeTheMove(int64_t pts) const {
    return m_oldLeft > 0 && !m_recent.empty() && pts > *std::max_element(m_recent.begin(), m_recent.end()) &&
           InHole(Sorted(m_recent), pts + m_shift);
}

// The stamp the next picture would have had on the old clock, as the stream's pictures have come:
// after a reference picture the B-frame that came first after the last one, else the first
// B-frame still missing, else the next reference picture, as far ahead as the last one came.
int64_t CDecodeStamps::ExpectedNext(bool key) const {
    const std::vector<int64_t> sorted = Sorted(m_recent);
    if (key && sorted.size() > 1) {
        // No picture sent after a key frame shows before it: it follows the latest shown by
        // their step.
        return sorted.back() + (sorted.back() - sorted[sorted.size() - 2]);
    }
    if (m_lastWasAhead && m_firstAfterAhead > 0) {
        return m_aheadOf + m_firstAfterAhead;
    }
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
        m_prevAdvance = m_advance;
        m_advance = pts - latest;
        m_aheadOf = latest;
    }
}

// The clock moved back in a stream with B-frames: the stamps go on as if it had always been where
// it is now, so the pictures after it keep the steps of their decoding order. A move by less than
// a reference picture's advance shows only at the B-frames after it: that picture came on the new
// clock already when its advance, moved back, is the stream's usual one.
void CDecodeStamps::MoveBack(int64_t pts, bool key) {
    const int64_t shift = pts - ExpectedNext(key);
    const int64_t step = GridStep(Sorted(m_recent));
    const bool latestMoved = m_lastWasAhead && m_prevAdvance > 0 && step > 0 &&
                             std::abs(m_advance - shift - m_prevAdvance) <= step / 2;
    for (size_t i = 0; i < m_recent.size(); ++i) {
        m_recent[i] += latestMoved && i + 1 == m_recent.size() ? 0 : shift;
    }
    const int64_t kept = latestMoved ? m_recent.back() : INT64_MIN;
    bool keptOne = false;
    for (int64_t& v : m_largest) {
        if (v == kept && !keptOne) {
            keptOne = true;
        } else {
            v += shift;
        }
    }
    std::sort(m_largest.begin(), m_largest.end());
    if (latestMoved) {
        m_advance -= shift;
    }
    m_lastDts += shift;
    m_aheadOf += shift;
    m_shift = shift;
    m_oldLeft = kMaxDepth;
}

void CDecodeStamps::Fill(AVPacket* pkt) {
    if (pkt->dts != AV_NOPTS_VALUE || pkt->pts == AV_NOPTS_VALUE) {
        return;
    }
    int64_t pts = pkt->pts;
    if (TakenBeforeTheMove(pts)) {
        pts += m_shift;  // placed on the new clock, where it was taken
    }
    m_oldLeft = m_oldLeft > 0 ? m_oldLeft - 1 : 0;
    const auto ahead = static_cast<size_t>(
        std::count_if(m_recent.begin(), m_recent.end(), [&](int64_t p) { return p > pts; }));
    const bool movedBack = ahead > kMaxDepth || (ahead > 0 && !FillsAHole(pts, ahead));
    if (movedBack && m_depth > 0 && m_lastDts != INT64_MIN && !m_recent.empty()) {
        MoveBack(pts, (pkt->flags & AV_PKT_FLAG_KEY) != 0);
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
