#pragma once

// Keeps a connection's first packets in the sender reports' relation as they are recorded.
//
// FFmpeg's RTSP reader stamps each stream from its own first packet until that stream's first
// sender report; from then on both streams run on the reports' shared clock. The first stream
// with a report goes on without a step, every other one jumps at its own first report. So what
// came before both reports puts sound and pictures in whatever relation the first packets'
// arrival gave. Only that relation needs the reports, so the pictures are recorded as they are
// read (a crash loses no more of them than later in the stream), held only in the few packets
// after their first with the sender's time (AV_PKT_DATA_PRFT) in which their jump may show.
// The sound waits until each stream has had its report and its jump has shown: the early sound
// is moved by the sound's jump; a jump of the pictures instead moves every later picture and all
// of the sound back by it, for the rest of the connection. The jump shows within a few packets
// of the first one with the sender's time (FFmpeg's parser hands a picture's side data on with
// the next picture). A source without reports is held no longer than kHoldMs and then recorded
// by its own stamps. What waits for the pre-record buffer waits in read order.
//
// A held packet belongs to the recording that ran when it was read, or, read while none ran, to
// the next one as its pre-record would have had it (within its pre-record time before its start):
// a stop and a new start during the hold each get their own packets, once.
//
// The reader thread puts and takes; a stop on another thread reads what is still held. All of
// it under the context's record mutex.

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class CSenderSync {
public:
    // RFC 3550 senders report at least every 5 s x 1.5 / 1.218 (6.2 s), the first one after
    // half that: a camera that already streams to others reports within 6.2 s of a new
    // connection. A little over it waits for every sender that keeps to its interval.
    static constexpr int64_t kHoldMs = 7000;
    // Packets after a stream's first with the sender's time in which its jump may show.
    static constexpr int kLook = 3;

    // Holds only when hold is set (a live RTSP source with pictures and sound); the bases are the
    // streams' stamps'.
    CSenderSync(int videoIndex, AVRational videoBase, int audioIndex, AVRational audioBase, bool hold);
    ~CSenderSync();
    CSenderSync(const CSenderSync&) = delete;
    CSenderSync& operator=(const CSenderSync&) = delete;

    // A packet just read (a reference is taken); nowMs is the reader's tick, which the held copy
    // carries as PreSavePacketTick.
    void Put(const AVPacket* pkt, int64_t nowMs);
    // A recording starts (a split goes on with the one running), with its pre-record time; and
    // the running one stops, after it took what ForEachHeld gave it.
    void RecordingStarted(int64_t nowMs, int64_t preRecordMs);
    void RecordingStopped();

    // Where a held packet goes: the running recording, the pre-record buffer (none runs), or
    // nowhere (an earlier file has it, or it is older than the pre-record the recording had).
    enum class Goes { kRecording, kPreRecord, kNowhere };
    // The next packet to record (the first free one in read order), nullptr while none is free;
    // stays valid until Pop.
    const AVPacket* Front() const;
    Goes FrontGoes() const;
    void Pop();
    // The stream ends: everything held goes as it is.
    void LetGo();
    // Whether the sound waits for the reports.
    bool Holding() const { return m_holding; }
    // Whether a packet just read may go on as it is: nothing waits and nothing is moved.
    bool Straight() const;
    // Whether sound of the running recording still waits here: the file keeps room for it.
    bool HoldsSound() const;
    // Each packet still held that belongs to the running recording, as it would go now (a stop
    // writes them into its file).
    void ForEachHeld(const std::function<void(const AVPacket*)>& fn) const;
    // How far a stream jumped onto the reports' clock, in its time base (0 when not).
    int64_t Shift(int streamIndex) const;
    // How far its packets are moved: those before its jump (early) or from it on.
    int64_t Moved(int streamIndex, bool early) const;

private:
    struct Track {
        int index = -1;
        // Raw: no report yet; Looking: its packets carry the sender's time, its stamps may jump
        // within the next few; Done: they did (shift) or did not.
        enum class State { kRaw, kLooking, kDone } state = State::kRaw;
        int looked = 0;
        int64_t rawCount = 0;           // its packets before the jump, from the first held
        int64_t lastStamp = INT64_MIN;  // of the last of them
        std::vector<int64_t> steps;     // its latest steps before the jump
        int64_t shift = 0;
        int64_t put = 0;    // its packets so far
        int64_t later = 0;  // added to its packets from the jump on
        // A step off the usual, judged by the next one: back to the usual, it was the jump;
        // else the stream changed its rate.
        bool pending = false;
        int64_t pendingStep = 0;
    };
    struct Held {
        AVPacket* pkt;
        int64_t recording;  // recordings started before it was read
        bool running;       // the last of them ran then
        int track;          // 0 pictures, 1 sound, -1 another stream
        int64_t n;          // its number in its track
    };
    Track* TrackOf(int streamIndex);
    const Track* TrackOf(int streamIndex) const;
    void Note(Track& t, const AVPacket* pkt);
    void SettlePictures(bool final);
    void Release();
    Goes Where(const Held& h) const;
    bool Free(const Held& h) const;
    std::deque<Held>::const_iterator FrontHeld() const;

    Track m_tracks[2];
    AVRational m_bases[2];
    bool m_holding;
    bool m_picturesSettled = false;
    int64_t m_firstMs = INT64_MIN;
    std::deque<Held> m_packets;
    int64_t m_recordings = 0;
    bool m_running = false;
    int64_t m_startMs = 0;
    int64_t m_preRecordMs = 0;
};
