/*
 * Queues a stream's packets in the order read behind a first picture that came without a stamp,
 * then stamps that picture one step before the first stamped picture once two stamped pictures are
 * held. Hold queues packets and ends the wait, and Take hands out only the m_ready packets at the
 * front. Queued packets are clones owned here.
 */
#include "media/FirstPictureStamp.h"

namespace {

int64_t StampOf(const AVPacket* pkt) {
    return pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
}

}  // namespace

CFirstPictureStamp::CFirstPictureStamp(int videoIndex, bool waits)
    : m_videoIndex(videoIndex), m_state(waits && videoIndex >= 0 ? State::kFirst : State::kDone) {}

CFirstPictureStamp::~CFirstPictureStamp() {
    for (Held& h : m_held) {
        av_packet_free(&h.pkt);
    }
}

bool CFirstPictureStamp::Hold(const AVPacket* pkt, int64_t cameMs, int64_t deadlineMs) {
    const bool picture = pkt->stream_index == m_videoIndex;
    if (m_state == State::kFirst && picture) {
        // Only the first picture decides: if it is stamped, nothing ever waits; if it is
        // unstamped, the wait starts with it at the front of the queue.
        m_state = StampOf(pkt) == AV_NOPTS_VALUE ? State::kWaiting : State::kDone;
    }
    // After the wait ends, packets still queue behind untaken ones, so none overtakes them.
    if (m_state != State::kWaiting && m_held.empty()) {
        return false;
    }
    AVPacket* ref = av_packet_clone(pkt);
    if (ref == nullptr) {
        LetGo();  // no memory to wait: what waited goes first, this one after it
        return false;
    }
    m_held.push_back({ref, cameMs});
    if (m_state != State::kWaiting) {
        m_ready = m_held.size();
        return true;
    }
    if (picture && m_held.size() > 1) {
        if (StampOf(ref) == AV_NOPTS_VALUE) {
            LetGo();  // a source without stamps: its pictures are counted as they are
        } else if (m_stamped[0] == nullptr) {
            m_stamped[0] = ref;
        } else {
            m_stamped[1] = ref;
            Stamp();
            LetGo();
        }
    }
    if (m_state == State::kWaiting && cameMs - m_held.front().cameMs >= deadlineMs) {
        LetGo();
    }
    return true;
}

void CFirstPictureStamp::Stamp() {
    // Example: pictures stamped 3600 and 7200 give a step of 3600, so the first picture gets 0. A
    // step not above zero leaves it unstamped.
    const int64_t step = StampOf(m_stamped[1]) - StampOf(m_stamped[0]);
    if (step > 0) {
        AVPacket* first = m_held.front().pkt;
        first->pts = first->dts = StampOf(m_stamped[0]) - step;
    }
}

bool CFirstPictureStamp::Take(AVPacket* pkt, int64_t* cameMs) {
    if (m_ready == 0) {
        return false;
    }
    Held h = m_held.front();
    m_held.pop_front();
    --m_ready;
    av_packet_move_ref(pkt, h.pkt);
    av_packet_free(&h.pkt);
    *cameMs = h.cameMs;
    return true;
}

void CFirstPictureStamp::LetGo() {
    m_state = State::kDone;
    m_ready = m_held.size();
    m_stamped[0] = m_stamped[1] = nullptr;
}
