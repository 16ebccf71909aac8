#pragma once

// Decode stamps for a video stream whose packets carry presentation stamps only (RTP): with
// B-frames those run back and forth, while an AVI places each packet in decoding order. A
// packet's decode stamp is the smallest of the depth + 1 largest presentation stamps so far, as
// FFmpeg's demuxers derive it; the depth (how many earlier packets a picture may follow in
// display order) is the stream's stated delay, or learned from the stamps. A stamp behind more
// than a few of the latest, or behind more than the depth and finding no room between their
// stamps, is a clock that moved back, not a B-frame; with B-frames the stamps then go on on the
// new clock, and the B-frames the camera took before the move, sent after it, are placed on the
// new clock too. Where the stream says the order its pictures are shown in (H.264 and HEVC, read
// by FFmpeg's parser), that order decides instead: a picture stamped behind one shown before it
// is a clock that moved back, one stamped past one shown after it was taken before such a move.
// Reader thread only.

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CPictureOrder;

class CDecodeStamps {
public:
    // delay: the stream's stated reorder depth (AVCodecParameters::video_delay).
    explicit CDecodeStamps(int delay = 0);
    // The stream's reorder depth, and its pictures' display order where its codec gives one.
    explicit CDecodeStamps(const AVCodecParameters* par);
    ~CDecodeStamps();
    CDecodeStamps(const CDecodeStamps&) = delete;
    CDecodeStamps& operator=(const CDecodeStamps&) = delete;

    // Sets pkt->dts from its pts when it has none; the stamps it gives keep rising.
    void Fill(AVPacket* pkt);
    // As Fill, for a picture whose place in display order is known (CPictureOrder::Of; its
    // kUnknown leaves it to the stamps).
    void Fill(AVPacket* pkt, int64_t order);

private:
    struct Shown {
        int64_t order;
        int64_t pts;  // on the latest clock
    };
    void FillByStamps(AVPacket* pkt);
    void FillInOrder(AVPacket* pkt, int64_t order);
    const Shown* Neighbour(int64_t order, bool after) const;
    int64_t Extrapolated(const Shown& below, int64_t order) const;
    bool MoveBackInOrder(int64_t pts, int64_t order, const Shown& below);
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
    // With the display order known: the latest pictures in decoding order, and the depth + 1
    // last in display order (ascending).
    std::unique_ptr<CPictureOrder> m_pictureOrder;
    std::vector<Shown> m_shown;
    std::vector<Shown> m_lastShown;
    int64_t m_lastDtsOrder = 0;  // the order of the picture the last decoding stamp came from
    int64_t m_orderStep = 2;     // between two pictures shown one after the other (H.264: 2 a frame)
};
