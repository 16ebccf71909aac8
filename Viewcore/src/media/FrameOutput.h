#pragma once

// Hands decoded pictures to the session as a CVideoFrame over the decoder's own planes: planar
// YUV 4:2:0 pictures go over as they are, other formats (full-range Motion JPEG, 4:2:2) are first
// converted to it once. The contiguous YUV or bottom-up BGR forms are made only when a consumer
// asks, into buffers reused for every frame. Shared by the URL/file decoder and the P2P decoder;
// runs on the decoder thread.

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

struct FFMpegContext;

class CFrameOutput {
public:
    // swsFlags: SWS_BILINEAR for URL streams, SWS_BICUBIC for P2P streams (format conversion).
    CFrameOutput(FFMpegContext* ctx, int swsFlags) : m_ctx(ctx), m_nSwsFlags(swsFlags) {}
    ~CFrameOutput();
    CFrameOutput(const CFrameOutput&) = delete;
    CFrameOutput& operator=(const CFrameOutput&) = delete;

    // Prepares the picture for delivery; false when it cannot (out of memory). Reports a size
    // change through the context's width and height. sizeLog is the format of the size-change log
    // line. The picture must stay alive until Deliver has returned.
    bool Convert(const AVFrame* frame, const char* sizeLog);
    // Delivers the last prepared picture to the session.
    void Deliver();

    int64_t m_nScaleMs = 0;
    int64_t m_nDrawMs = 0;

private:
    FFMpegContext* m_ctx;
    int m_nSwsFlags;
    SwsContext* m_pSws = nullptr;
    AVFrame* m_pScratch = nullptr;       // the picture in YUV 4:2:0 when the decoder gave another format
    const AVFrame* m_pSource = nullptr;  // the picture m_planes belong to
    const uint8_t* m_planes[3] = {nullptr, nullptr, nullptr};
    int m_strides[3] = {0, 0, 0};
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<uint8_t> m_yuv;
    std::vector<uint8_t> m_bgr;
};
