#include "media/DecodeStamps.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "media/PictureOrder.h"

CDecodeStamps::CDecodeStamps(int delay)
    : m_depth(std::min(kMaxDepth, static_cast<size_t>(std::max(0, delay)))) {}

CDecodeStamps::CDecodeStamps(const AVCodecParameters* par)
    : CDecodeStamps(par != nullptr ? par->video_delay : 0) {
    m_pictureOrder = std::make_unique<CPictureOrder>(par);
}

CDecodeStamps::~CDecodeStamps() = default;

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
    if (pkt->dts == AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE) {
        Fill(pkt, m_pictureOrder != nullptr ? m_pictureOrder->Of(pkt) : CPictureOrder::kUnknown);
    }
}

void CDecodeStamps::Fill(AVPacket* pkt, int64_t order) {
    if (pkt->dts != AV_NOPTS_VALUE || pkt->pts == AV_NOPTS_VALUE) {
        return;
    }
    if (order == CPictureOrder::kUnknown && !m_shown.empty()) {
        order = std::max_element(m_shown.begin(), m_shown.end(),
                                 [](const Shown& a, const Shown& b) { return a.order < b.order; })
                    ->order +
                1;  // an unreadable picture in a stream that gave its order
    }
    if (order == CPictureOrder::kUnknown) {
        FillByStamps(pkt);
    } else {
        FillInOrder(pkt, order);
    }
}

void CDecodeStamps::FillByStamps(AVPacket* pkt) {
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

// The picture shown latest before `order` (after: earliest after it) of those seen lately.
const CDecodeStamps::Shown* CDecodeStamps::Neighbour(int64_t order, bool after) const {
    const Shown* best = nullptr;
    for (const Shown& s : m_shown) {
        if (after ? s.order > order && (best == nullptr || s.order < best->order)
                  : s.order < order && (best == nullptr || s.order > best->order)) {
            best = &s;
        }
    }
    return best;
}

// Where a picture shown after `below` falls on the latest clock: on at the steps the display
// order has just gone in (a rate that changes keeps the nearest steps), or at a key frame that
// restarts the count, one step after the latest shown. INT64_MIN when no step is known.
int64_t CDecodeStamps::Extrapolated(const Shown& below, int64_t order) const {
    const Shown* before = Neighbour(below.order, false);
    if (before == nullptr || below.pts <= before->pts) {
        return INT64_MIN;
    }
    const int64_t step = below.pts - before->pts;
    if (!CPictureOrder::SameRun(order, below.order)) {
        return below.pts + step;
    }
    // Across a key frame that restarted the count the step is one picture's.
    const int64_t count =
        CPictureOrder::SameRun(below.order, before->order) ? below.order - before->order : m_orderStep;
    return below.pts + step * (order - below.order) / count;
}

// A picture stamped behind one shown before it: the clock moved back here. The pictures shown
// before it stay on the old clock (the recording goes on from them by the stream's step, as for
// any move); those sent ahead of it but shown after it, still stamped by the old clock (a sender
// report re-syncs the packets read after it), go onto the new one, so the move shows once. False
// when no step is known to measure the move by.
bool CDecodeStamps::MoveBackInOrder(int64_t pts, int64_t order, const Shown& below) {
    const int64_t expected = Extrapolated(below, order);
    if (expected == INT64_MIN) {
        return false;
    }
    const int64_t shift = pts - expected;
    const Shown anchor = below;
    const auto onOldClock = [&](const Shown& s) {
        if (s.order < order) {
            return false;
        }
        const int64_t e = Extrapolated(anchor, s.order);
        return e != INT64_MIN && std::llabs(s.pts - e) < std::llabs(s.pts - shift - e);
    };
    std::vector<bool> old;
    for (const std::vector<Shown>* list : {&m_shown, &m_lastShown}) {
        for (const Shown& s : *list) {
            old.push_back(onOldClock(s));
        }
    }
    size_t i = 0;
    for (std::vector<Shown>* list : {&m_shown, &m_lastShown}) {
        for (Shown& s : *list) {
            s.pts += old[i++] ? shift : 0;
        }
    }
    return true;
}

void CDecodeStamps::FillInOrder(AVPacket* pkt, int64_t order) {
    int64_t pts = pkt->pts;
    const Shown* below = Neighbour(order, false);
    const Shown* above = Neighbour(order, true);
    if (below != nullptr && CPictureOrder::SameRun(below->order, order)) {
        m_orderStep = std::min(m_orderStep, order - below->order);
    }
    // Shown before a picture sent ahead of it, yet stamped after it: taken before the clock moved
    // back, sent after the first picture on the new clock. In display order it is on the old
    // clock with the pictures before it, and stays so.
    const bool takenBeforeTheMove = above != nullptr && pts >= above->pts;
    if (!takenBeforeTheMove && below != nullptr && pts <= below->pts &&
        !MoveBackInOrder(pts, order, *below)) {
        // No step to measure the move by: the stamps start afresh from here.
        m_shown.clear();
        m_lastShown.clear();
        m_lastDts = INT64_MIN;
    }
    const auto ahead = static_cast<size_t>(
        std::count_if(m_shown.begin(), m_shown.end(), [&](const Shown& s) { return s.order > order; }));
    m_depth = std::max(m_depth, std::min(kMaxDepth, ahead));
    m_shown.push_back({order, pts});
    if (m_shown.size() > kRecent) {
        m_shown.erase(m_shown.begin());
    }
    const auto at = std::upper_bound(m_lastShown.begin(), m_lastShown.end(), order,
                                     [](int64_t o, const Shown& s) { return o < s.order; });
    m_lastShown.insert(at, {order, pts});
    while (m_lastShown.size() > m_depth + 1) {
        m_lastShown.erase(m_lastShown.begin());
    }
    // Each decoding stamp is the time of a picture shown later than the last one's, on its own
    // clock: where the clock moved back, so do the stamps.
    int64_t dts = m_lastShown.front().pts;
    if (m_lastDts != INT64_MIN && m_lastShown.front().order <= m_lastDtsOrder) {
        dts = m_lastDts + 1;  // the first pictures, before the depth was known
    }
    m_lastDts = dts;
    m_lastDtsOrder = m_lastShown.front().order;
    pkt->dts = dts;
}
