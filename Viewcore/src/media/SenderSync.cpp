#include "media/SenderSync.h"

#include <algorithm>
#include <cstdlib>

CSenderSync::CSenderSync(int videoIndex, AVRational videoBase, int audioIndex, AVRational audioBase,
                         bool hold)
    : m_bases{videoBase, audioBase}, m_holding(hold && videoIndex >= 0 && audioIndex >= 0) {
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

int64_t CSenderSync::Moved(int streamIndex, bool early) const {
    const Track* t = TrackOf(streamIndex);
    if (t == nullptr) {
        return 0;
    }
    // Pictures that jumped keep their early stamps; the sound's jump moves its early packets.
    return early ? (t == &m_tracks[1] ? t->shift : 0) : t->later;
}

bool CSenderSync::Straight() const {
    return !m_holding && m_packets.empty() && m_tracks[0].later == 0 && m_tracks[1].later == 0;
}

bool CSenderSync::HoldsSound() const {
    return std::any_of(m_packets.begin(), m_packets.end(),
                       [&](const Held& h) { return h.track == 1 && Where(h) == Goes::kRecording; });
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

void Move(AVPacket* p, int64_t by) {
    if (p->pts != AV_NOPTS_VALUE) {
        p->pts += by;
    }
    if (p->dts != AV_NOPTS_VALUE) {
        p->dts += by;
    }
}
}  // namespace

void CSenderSync::Put(const AVPacket* pkt, int64_t nowMs) {
    AVPacket* copy = av_packet_clone(pkt);
    if (copy == nullptr) {
        return;
    }
    copy->opaque = reinterpret_cast<void*>(static_cast<intptr_t>(nowMs));  // a file is named by it
    Track* t = TrackOf(pkt->stream_index);
    const int track = t != nullptr ? static_cast<int>(t - m_tracks) : -1;
    const int64_t n = t != nullptr ? t->put++ : 0;
    m_packets.push_back({copy, m_recordings, m_running, track, n});
    if (!m_holding) {
        if (t != nullptr) {
            Move(copy, t->later);  // the early packets are all put before the hold ends
        }
        return;
    }
    if (m_firstMs == INT64_MIN) {
        m_firstMs = nowMs;
    }
    if (t != nullptr) {
        Note(*t, pkt);
    }
    if (track == 0 && m_picturesSettled) {
        Move(copy, m_tracks[0].later);
    }
    SettlePictures(false);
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

// The pictures go on once it is known how their stamps go on: their look ended without a jump,
// or they jumped while the sound, with its report, did not (a step off the usual while the sound
// has none yet, or jumps itself, is the camera's own). A jump moves every later picture and all of
// the sound back by it, so the pictures already recorded keep their place and the relation is
// the reports'. final: the hold ends, what is not known by now stays as it is.
void CSenderSync::SettlePictures(bool final) {
    Track& pictures = m_tracks[0];
    const Track& sound = m_tracks[1];
    if (m_picturesSettled) {
        return;
    }
    const bool soundSettled = sound.state == Track::State::kDone;
    if (pictures.state != Track::State::kDone) {
        if (!final) {
            return;
        }
        pictures.shift = 0;
    } else if (pictures.shift != 0 && !(soundSettled && sound.shift == 0)) {
        if (!final && !soundSettled) {
            return;
        }
        pictures.shift = 0;
    }
    m_picturesSettled = true;
    if (pictures.shift == 0) {
        return;
    }
    pictures.later = -pictures.shift;
    m_tracks[1].later = av_rescale_q(-pictures.shift, m_bases[0], m_bases[1]);
    for (Held& h : m_packets) {
        if (h.track == 0 && h.n >= pictures.rawCount) {
            Move(h.pkt, pictures.later);
        }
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
    SettlePictures(true);
    const Track& sound = m_tracks[1];
    for (Held& h : m_packets) {
        if (h.track == 1) {
            Move(h.pkt, sound.later + (h.n < sound.rawCount ? sound.shift : 0));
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

// While the sound waits, the pictures go on after their look, unless they wait for the
// pre-record buffer (which keeps the order read).
bool CSenderSync::Free(const Held& h) const {
    if (!m_holding) {
        return true;
    }
    const bool picturesLook = m_tracks[0].state != Track::State::kRaw && !m_picturesSettled;
    return h.track != 1 && !picturesLook && Where(h) != Goes::kPreRecord;
}

std::deque<CSenderSync::Held>::const_iterator CSenderSync::FrontHeld() const {
    return std::find_if(m_packets.begin(), m_packets.end(), [&](const Held& h) { return Free(h); });
}

const AVPacket* CSenderSync::Front() const {
    const auto it = FrontHeld();
    return it != m_packets.end() ? it->pkt : nullptr;
}

CSenderSync::Goes CSenderSync::FrontGoes() const {
    const auto it = FrontHeld();
    return it != m_packets.end() ? Where(*it) : Goes::kNowhere;
}

void CSenderSync::Pop() {
    const auto it = FrontHeld();
    if (it != m_packets.end()) {
        AVPacket* p = it->pkt;
        av_packet_free(&p);
        m_packets.erase(it);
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
