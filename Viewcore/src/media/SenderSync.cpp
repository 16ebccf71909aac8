#include "media/SenderSync.h"

extern "C" {
#include <libavcodec/avcodec.h>  // AVProducerReferenceTime
}

#include <algorithm>
#include <cstdlib>

CSenderSync::CSenderSync(int videoIndex, AVRational videoBase, int audioIndex, AVRational audioBase,
                         bool hold)
    : m_holding(hold && videoIndex >= 0 && audioIndex >= 0) {
    m_tracks[0].index = videoIndex;
    m_tracks[0].base = videoBase;
    m_tracks[1].index = audioIndex;
    m_tracks[1].base = audioBase;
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

// The sender's time of a packet (microseconds), INT64_MIN before its stream's first report.
int64_t SenderTimeOf(const AVPacket* pkt) {
    size_t size = 0;
    const uint8_t* data = av_packet_get_side_data(pkt, AV_PKT_DATA_PRFT, &size);
    if (data == nullptr || size < sizeof(AVProducerReferenceTime)) {
        return INT64_MIN;
    }
    return reinterpret_cast<const AVProducerReferenceTime*>(data)->wallclock;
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
        Note(*t, pkt, nowMs);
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

// A packet on the reports' shared clock has its stamp as far from the sender's time it carries
// as every other stream's packets have. A picture's sender time may come with the picture
// before it (FFmpeg's parser hands side data on with the next picture): either pairing counts,
// on both streams.
bool CSenderSync::OnSharedClock(const Track& t, const Track& other, int64_t stamp, int64_t wall) const {
    if (stamp == AV_NOPTS_VALUE) {
        return false;
    }
    const int64_t us = av_rescale_q(stamp, t.base, AVRational{1, 1000000});
    for (int64_t w : {wall, t.lastWall}) {
        for (int64_t clock : other.clockUs) {
            if (w != INT64_MIN && clock != INT64_MIN && std::abs(us - w - clock) <= kSameClockUs) {
                return true;
            }
        }
    }
    return false;
}

void CSenderSync::Note(Track& t, const AVPacket* pkt, int64_t nowMs) {
    const int64_t stamp = StampOf(pkt);
    if (t.state == Track::State::kDone) {
        return;
    }
    const int64_t wall = SenderTimeOf(pkt);
    if (t.state == Track::State::kRaw && wall != INT64_MIN) {
        t.state = Track::State::kLooking;
    }
    const Track& other = m_tracks[&t == &m_tracks[0] ? 1 : 0];
    const bool onClock = OnSharedClock(t, other, stamp, wall);
    if (stamp != AV_NOPTS_VALUE) {
        const int64_t us = av_rescale_q(stamp, t.base, AVRational{1, 1000000});
        if (t.clockUs[0] == INT64_MIN && wall != INT64_MIN) {
            t.clockUs[0] = us - wall;
        }
        if (t.clockUs[1] == INT64_MIN && t.lastWall != INT64_MIN) {
            t.clockUs[1] = us - t.lastWall;
        }
    }
    const int64_t lag =
        stamp == AV_NOPTS_VALUE ? INT64_MAX : av_rescale_q(nowMs, AVRational{1, 1000}, t.base) - stamp;
    const auto noteWall = [&] {
        if (wall != INT64_MIN) {
            t.lastWall = wall;
        }
    };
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
            // The camera changed its rate here. Whether the stamps jumped as well the steps cannot
            // tell: the first packet on the other stream's clock says where, the time the packets
            // were read how far.
            int64_t jump = 0;
            if (t.pendingOnClock) {
                jump = JumpByArrival(usual, t.leastLag, std::min(t.pendingLag, lag), t.pendingStep,
                                     std::min(usual, step));
            } else if (onClock) {
                jump = JumpByArrival(usual, std::min(t.leastLag, t.pendingLag), lag, step,
                                     std::min(usual, t.pendingStep));
                t.rawCount += jump != 0 ? 1 : 0;  // the step off the usual was the camera's own
            }
            if (jump != 0) {
                t.shift = jump;
                t.state = Track::State::kDone;
                return;
            }
            ++t.rawCount;  // the step before was the stream's own
            t.leastLag = std::min(t.leastLag, t.pendingLag);
            t.steps.assign(1, t.pendingStep);
        } else if (offUsual) {
            t.pending = true;
            t.pendingStep = step;
            t.pendingLag = lag;
            t.pendingOnClock = onClock;
            t.lastStamp = stamp;
            noteWall();
            return;
        }
    }
    ++t.rawCount;
    t.leastLag = std::min(t.leastLag, lag);
    noteWall();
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

// A stream's packets reach the reader a little after their stamps, the least of those delays
// being the link's own; a jump moves the stamps, and so that least delay, by as much. The least
// before the jump against the least from it on gives the jump within the reading's jitter; the
// camera's pictures keep its beat, so the step they really took at the jump is a whole number
// of beats. Evidence under half a step is none: the step is then the camera's own, as stamped.
int64_t CSenderSync::JumpByArrival(int64_t usual, int64_t lagBefore, int64_t lagAfter, int64_t stepAtJump,
                                   int64_t beat) {
    if (lagBefore == INT64_MAX || lagAfter == INT64_MAX) {
        return 0;
    }
    const int64_t seen = lagBefore - lagAfter;
    if (2 * std::abs(seen) <= usual) {
        return 0;
    }
    beat = std::max<int64_t>(1, beat);
    const int64_t taken = stepAtJump - seen;
    const int64_t beats = std::max<int64_t>(1, (taken + beat / 2) / beat);
    return stepAtJump - beats * beat;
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
