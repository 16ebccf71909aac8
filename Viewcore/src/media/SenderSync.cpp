#include "media/SenderSync.h"

#include <algorithm>
#include <cstdlib>

CSenderSync::CSenderSync(int videoIndex, int audioIndex, bool hold)
    : m_holding(hold && videoIndex >= 0 && audioIndex >= 0) {
    m_tracks[0].index = videoIndex;
    m_tracks[1].index = audioIndex;
}

CSenderSync::~CSenderSync() {
    for (Held& h : m_packets) {
        av_packet_free(&h.pkt);
    }
}

CSenderSync::Track* CSenderSync::TrackOf(int streamIndex) {
    for (Track& t : m_tracks) {
        if (t.index >= 0 && t.index == streamIndex) {
            return &t;
        }
    }
    return nullptr;
}

const CSenderSync::Track* CSenderSync::TrackOf(int streamIndex) const {
    return const_cast<CSenderSync*>(this)->TrackOf(streamIndex);
}

int64_t CSenderSync::Shift(int streamIndex) const {
    const Track* t = TrackOf(streamIndex);
    return t != nullptr ? t->shift : 0;
}

namespace {
int64_t ReadAt(const AVPacket* pkt) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(pkt->opaque));
}

bool CarriesSenderTime(const AVPacket* pkt) {
    return av_packet_get_side_data(pkt, AV_PKT_DATA_PRFT, nullptr) != nullptr;
}

// Pictures go by their decoding order (the reader fills decode stamps), sound by its stamps.
int64_t StampOf(const AVPacket* pkt) {
    return pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
}
}  // namespace

void CSenderSync::Put(const AVPacket* pkt, int64_t nowMs) {
    AVPacket* copy = av_packet_clone(pkt);
    if (copy == nullptr) {
        return;
    }
    copy->opaque = reinterpret_cast<void*>(static_cast<intptr_t>(nowMs));  // a file is named by it
    m_packets.push_back({copy, m_recordings, m_running});
    if (!m_holding) {
        return;
    }
    if (m_firstMs == INT64_MIN) {
        m_firstMs = nowMs;
    }
    if (Track* t = TrackOf(pkt->stream_index)) {
        Note(*t, pkt);
    }
    // Sound that jumped came second onto the pictures' clock, which never moved: the pictures'
    // own steps need not be judged then (a camera changing its rate looks like a jump).
    const Track& pictures = m_tracks[0];
    const Track& sound = m_tracks[1];
    const bool done =
        sound.state == Track::State::kDone && (sound.shift != 0 || pictures.state == Track::State::kDone);
    if (done || nowMs - m_firstMs >= kHoldMs) {
        Release();
    }
}

namespace {
int64_t Median(std::vector<int64_t> v) {
    if (v.empty()) {
        return 0;
    }
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}
}  // namespace

void CSenderSync::Note(Track& t, const AVPacket* pkt) {
    const int64_t stamp = StampOf(pkt);
    if (t.state == Track::State::kDone) {
        return;
    }
    if (t.state == Track::State::kRaw && CarriesSenderTime(pkt)) {
        t.state = Track::State::kLooking;
    }
    if (t.state == Track::State::kLooking && stamp != AV_NOPTS_VALUE && !t.steps.empty()) {
        // The first stream with a report goes on by its usual step; any other one jumps onto the
        // first one's clock: one step off the usual by more than half of it, the next one usual
        // again. A camera changing its rate keeps its new step.
        const int64_t usual = Median(t.steps);
        const int64_t step = stamp - t.lastStamp;
        const bool offUsual = 2 * std::abs(step - usual) > usual;
        if (t.pending) {
            t.pending = false;
            if (!offUsual) {
                t.shift = t.pendingStep - usual;
                t.state = Track::State::kDone;
                return;
            }
            ++t.rawCount;  // the step before was the stream's own
            t.steps.assign(1, t.pendingStep);
        } else if (offUsual) {
            t.pending = true;
            t.pendingStep = step;
            t.lastStamp = stamp;
            return;
        }
    }
    ++t.rawCount;
    if (stamp != AV_NOPTS_VALUE) {
        if (t.lastStamp != INT64_MIN && stamp > t.lastStamp) {
            t.steps.push_back(stamp - t.lastStamp);
            if (t.steps.size() > 9) {
                t.steps.erase(t.steps.begin());
            }
        }
        t.lastStamp = stamp;
    }
    if (t.state == Track::State::kLooking && ++t.looked >= kLook) {
        t.state = Track::State::kDone;  // no jump: this stream's report came first
    }
}

void CSenderSync::Release() {
    m_holding = false;
    if (m_tracks[1].shift != 0) {
        m_tracks[0].shift = 0;  // the pictures reported first
    }
    int64_t seen[2] = {0, 0};
    for (Held& h : m_packets) {
        AVPacket* p = h.pkt;
        Track* t = TrackOf(p->stream_index);
        if (t == nullptr) {
            continue;
        }
        const bool early = seen[t - m_tracks]++ < t->rawCount;
        if (t->shift == 0 || !early) {
            continue;
        }
        if (p->pts != AV_NOPTS_VALUE) {
            p->pts += t->shift;
        }
        if (p->dts != AV_NOPTS_VALUE) {
            p->dts += t->shift;
        }
    }
}

void CSenderSync::RecordingStarted(int64_t nowMs, int64_t preRecordMs) {
    ++m_recordings;
    m_running = true;
    m_startMs = nowMs;
    m_preRecordMs = std::max<int64_t>(0, preRecordMs);
}

void CSenderSync::RecordingStopped() {
    m_running = false;
}

CSenderSync::Goes CSenderSync::Where(const Held& h) const {
    if (h.running) {
        // A recording stopped since wrote it into its file.
        return h.recording == m_recordings && m_running ? Goes::kRecording : Goes::kNowhere;
    }
    if (h.recording == m_recordings) {
        return Goes::kPreRecord;
    }
    // Read before the running recording started: its pre-record, if that reaches back to it.
    const bool pre = h.recording + 1 == m_recordings && m_running && m_preRecordMs > 0 &&
                     ReadAt(h.pkt) >= m_startMs - m_preRecordMs;
    return pre ? Goes::kRecording : Goes::kNowhere;
}

const AVPacket* CSenderSync::Front() const {
    return m_holding || m_packets.empty() ? nullptr : m_packets.front().pkt;
}

CSenderSync::Goes CSenderSync::FrontGoes() const {
    return m_holding || m_packets.empty() ? Goes::kNowhere : Where(m_packets.front());
}

void CSenderSync::Pop() {
    if (!m_holding && !m_packets.empty()) {
        av_packet_free(&m_packets.front().pkt);
        m_packets.pop_front();
    }
}

void CSenderSync::LetGo() {
    if (m_holding) {
        Release();
    }
}

void CSenderSync::ForEachHeld(const std::function<void(const AVPacket*)>& fn) const {
    for (const Held& h : m_packets) {
        if (Where(h) == Goes::kRecording) {
            fn(h.pkt);
        }
    }
}
