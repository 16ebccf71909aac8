#pragma once

// Decode stamps for a video stream whose packets carry presentation stamps only (RTP): with
// B-frames those run back and forth, while an AVI places each packet in decoding order. A
// packet's decode stamp is the smallest of the depth + 1 largest presentation stamps so far, as
// FFmpeg's demuxers derive it; the depth (how many earlier packets a picture may follow in
// display order) is the stream's stated delay, or learned from the stamps. A stamp behind more
// than a few of the latest, or behind any in a stream that has shown no reordering and finds no
// room between their stamps, is a clock that moved back, not a B-frame. Reader thread only.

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
    bool FillsAHole(int64_t pts) const;
    int64_t ExpectedNext() const;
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
    int64_t m_firstAfterAhead = 0;
};
