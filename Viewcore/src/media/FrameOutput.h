#pragma once

// Turns decoded pictures into the session's output form and delivers them: 24-bit BGR rows
// bottom-up, or planar YUV 4:2:0 in one contiguous buffer. One buffer is reused for every frame.
// Shared by the URL/file decoder and the P2P decoder.

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

struct FFMpegContext;

class CFrameOutput {
public:
    // swsFlags: SWS_BILINEAR for URL streams, SWS_BICUBIC for P2P streams.
    CFrameOutput(FFMpegContext* ctx, int swsFlags) : m_ctx(ctx), m_nSwsFlags(swsFlags) {}
    ~CFrameOutput();
    CFrameOutput(const CFrameOutput&) = delete;
    CFrameOutput& operator=(const CFrameOutput&) = delete;

    // Converts the picture; false when it cannot (out of memory). Reports a size change through
    // the context's width and height. sizeLog is the format of the size-change log line.
    bool Convert(const AVFrame* frame, const char* sizeLog);
    // Delivers the last converted picture to the session's slot 0.
    void Deliver();

    int64_t m_nScaleMs = 0;
    int64_t m_nDrawMs = 0;

private:
    bool Prepare(int width, int height, AVPixelFormat fmt);
    bool ScaleViaScratch(const AVFrame* frame, AVPixelFormat dstFormat);

    FFMpegContext* m_ctx;
    int m_nSwsFlags;
    SwsContext* m_pSws = nullptr;
    AVPixelFormat m_srcFormat = AV_PIX_FMT_YUV420P;
    int m_nWidth = 0;
    int m_nHeight = 0;
    AVFrame* m_pScratch = nullptr;  // aligned rows for swscale when ours are not
    std::vector<uint8_t> m_buffer;
};
