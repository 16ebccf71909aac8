#pragma once

// The order a live stream's pictures are shown in, as FFmpeg's parser reads it from each
// picture's slice header (the picture order count of H.264 and HEVC). With B-frames it tells a
// picture shown before ones sent ahead of it from a clock that moved back, where the stamps alone
// cannot. Reader thread only.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <climits>
#include <cstdint>

class CPictureOrder {
public:
    static constexpr int64_t kUnknown = INT64_MIN;

    explicit CPictureOrder(const AVCodecParameters* par);
    ~CPictureOrder();
    CPictureOrder(const CPictureOrder&) = delete;
    CPictureOrder& operator=(const CPictureOrder&) = delete;

    // The place of a whole picture in display order: rising through the stream, each key frame
    // that restarts the count placed after every picture before it. kUnknown for other codecs and
    // for a packet whose slice header cannot be read.
    int64_t Of(const AVPacket* pkt);
    // The place of the picture with this count after the count restarted `run` times.
    static int64_t At(int64_t run, int count) {
        return run * (INT64_C(1) << 33) + (static_cast<int64_t>(count) - INT_MIN);
    }
    // Whether two places lie between the same restarts of the count.
    static bool SameRun(int64_t a, int64_t b) { return (a >> 33) == (b >> 33); }

private:
    AVCodecParserContext* m_parser = nullptr;
    AVCodecContext* m_codec = nullptr;
    int64_t m_run = 0;         // how many times the count restarted
    int m_maxCount = INT_MIN;  // the highest count since it last did
};
