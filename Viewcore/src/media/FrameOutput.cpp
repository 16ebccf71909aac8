#include "media/FrameOutput.h"

#include <cstring>

#include "media/FFMpegContext.h"
#include "os/Os.h"

CFrameOutput::~CFrameOutput() {
    sws_freeContext(m_pSws);
    av_frame_free(&m_pScratch);
}

bool CFrameOutput::Prepare(int width, int height, AVPixelFormat fmt) {
    const bool yuv = m_ctx->bYuvOutput != 0;
    // Full-range (JPEG) pictures go through swscale so every source reaches the same range.
    const bool direct = yuv && fmt == AV_PIX_FMT_YUV420P;
    if (width == m_nWidth && height == m_nHeight && fmt == m_srcFormat && (direct || m_pSws != nullptr)) {
        return true;
    }
    sws_freeContext(m_pSws);
    m_pSws = nullptr;
    const size_t size =
        yuv ? static_cast<size_t>(width) * height + 2 * static_cast<size_t>(width / 2) * (height / 2)
            : static_cast<size_t>(width) * height * 3;
    try {
        m_buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!direct) {
        m_pSws =
            sws_getContext(width, height, fmt, width, height, yuv ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR24,
                           m_nSwsFlags, nullptr, nullptr, nullptr);
        if (m_pSws == nullptr) {
            return false;
        }
    }
    m_nWidth = width;
    m_nHeight = height;
    m_srcFormat = fmt;
    return true;
}

namespace {
// swscale writes whole SIMD blocks: with a row length that is not a multiple of this it runs past
// the row end (into the next row, or past the buffer for the last one).
constexpr int kSwsRowAlign = 64;

void CopyPlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int rowBytes, int rows) {
    for (int y = 0; y < rows; ++y) {
        std::memcpy(dst + static_cast<ptrdiff_t>(y) * dstStride, src + static_cast<ptrdiff_t>(y) * srcStride,
                    static_cast<size_t>(rowBytes));
    }
}
}  // namespace

bool CFrameOutput::ScaleViaScratch(const AVFrame* frame, AVPixelFormat dstFormat) {
    if (m_pScratch == nullptr || m_pScratch->width != frame->width || m_pScratch->height != frame->height ||
        m_pScratch->format != dstFormat) {
        av_frame_free(&m_pScratch);
        m_pScratch = av_frame_alloc();
        if (m_pScratch == nullptr) {
            return false;
        }
        m_pScratch->format = dstFormat;
        m_pScratch->width = frame->width;
        m_pScratch->height = frame->height;
        if (av_frame_get_buffer(m_pScratch, kSwsRowAlign) < 0) {
            av_frame_free(&m_pScratch);
            return false;
        }
    }
    sws_scale(m_pSws, frame->data, frame->linesize, 0, frame->height, m_pScratch->data, m_pScratch->linesize);
    return true;
}

bool CFrameOutput::Convert(const AVFrame* frame, const char* sizeLog) {
    const int w = frame->width;
    const int h = frame->height;
    if (w <= 0 || h <= 0) {
        return false;
    }
    if (w != m_ctx->nWidth.load() || h != m_ctx->nHeight.load()) {
        OsDebugPrint(sizeLog, m_ctx->nWidth.load(), m_ctx->nHeight.load(), w, h);
        m_ctx->nWidth = w;
        m_ctx->nHeight = h;
    }
    if (!Prepare(w, h, static_cast<AVPixelFormat>(frame->format))) {
        return false;
    }
    const int64_t t0 = OsGetTickCount();
    uint8_t* base = m_buffer.data();
    if (m_ctx->bYuvOutput) {
        const int cw = w / 2;
        const int ch = h / 2;
        uint8_t* planes[3] = {base, base + static_cast<size_t>(w) * h,
                              base + static_cast<size_t>(w) * h + static_cast<size_t>(cw) * ch};
        int strides[3] = {w, cw, cw};
        const uint8_t* const* src = frame->data;
        const int* srcStride = frame->linesize;
        if (m_pSws != nullptr) {
            if (w % kSwsRowAlign == 0 && cw % kSwsRowAlign == 0 && h % 2 == 0) {
                sws_scale(m_pSws, frame->data, frame->linesize, 0, h, planes, strides);
                src = nullptr;
            } else if (!ScaleViaScratch(frame, AV_PIX_FMT_YUV420P)) {
                return false;
            } else {
                src = m_pScratch->data;
                srcStride = m_pScratch->linesize;
            }
        }
        if (src != nullptr) {
            CopyPlane(planes[0], w, src[0], srcStride[0], w, h);
            CopyPlane(planes[1], cw, src[1], srcStride[1], cw, ch);
            CopyPlane(planes[2], cw, src[2], srcStride[2], cw, ch);
        }
    } else if ((w * 3) % kSwsRowAlign == 0) {
        // Last row first with a negative stride: read from its start, the buffer is bottom-up.
        uint8_t* dst[1] = {base + static_cast<size_t>(h - 1) * w * 3};
        int stride[1] = {-w * 3};
        sws_scale(m_pSws, frame->data, frame->linesize, 0, h, dst, stride);
    } else {
        if (!ScaleViaScratch(frame, AV_PIX_FMT_BGR24)) {
            return false;
        }
        CopyPlane(base + static_cast<size_t>(h - 1) * w * 3, -w * 3, m_pScratch->data[0],
                  m_pScratch->linesize[0], w * 3, h);
    }
    m_nScaleMs += OsGetTickCount() - t0;
    return true;
}

void CFrameOutput::Deliver() {
    const int64_t t0 = OsGetTickCount();
    CallDoVideoBuffer(m_ctx, m_buffer.data(), m_nWidth, m_nHeight);
    m_nDrawMs += OsGetTickCount() - t0;
}
