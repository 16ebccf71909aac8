#pragma once

// Decode stamps for a video stream whose packets carry presentation stamps only (RTP): with
// B-frames those run back and forth, while an AVI places each packet in decoding order. A
// packet's decode stamp is the smallest of the depth + 1 largest presentation stamps so far, as
// FFmpeg's demuxers derive it; the depth (how many earlier packets a picture may follow in
// display order) is the stream's stated delay, or learned from the stamps. A stamp behind more
// than a few of the latest, or behind more than the depth and finding no room between their
// stamps, is a clock that moved back, not a B-frame; with B-frames the stamps then go on on the
// new clock, and the B-frames the camera took before the move, sent after it, are placed on the
// new clock too. Reader thread only.

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <cstddef>
#include <cstdint>
#include <vector>

class CDecodeStamps {
public:
    // delay: the stream's stated reorder depth (AVCodecParameters::video_delay).
    explicit CDecodeStamps(int delay = 0);
    // Sets pkt->dts from its pts when it has none; the stamps it gives keep rising.
    void Fill(AVPacket* pkt);

private:
    bool FillsAHole(int64_t pts, size_t ahead) const;
    bool TakenBeforeTheMove(int64_t pts) const;
    int64_t ExpectedNext(bool key) const;
    void MoveBack(int64_t pts, bool key);
    void NoteOrder(int64_t pts);

    static constexpr size_t kMaxDepth = 4;
    static constexpr size_t kRecent = 16;
    size_t m_depth;
    std::vector<int64_t> m_recent;   // the latest presentation stamps, oldest first
    std::vector<int64_t> m_largest;  // the depth + 1 largest, ascending
    int64_t m_lastDts = INT64_MIN;
    // The order pictures come in: the latest came ahead of all others (a reference picture), by
    // m_advance past m_aheadOf; the first picture after such a one came m_firstAfterAhead past it.
    bool m_lastWasAhead = false;
    int64_t m_aheadOf = 0;
    int64_t m_advance = 0;
    int64_t m_prevAdvance = 0;  // the advance of the reference picture before
    int64_t m_firstAfterAhead = 0;
    // The last move back of the clock in a stream with B-frames, and for how many pictures more
    // one taken before it may still come.
    int64_t m_shift = 0;
    size_t m_oldLeft = 0;
};
