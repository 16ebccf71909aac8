#include "media/FrameOutput.h"

#include <cstring>

#include "media/FFMpegContext.h"
#include "os/Os.h"

CFrameOutput::~CFrameOutput() {
    sws_freeContext(m_pSws);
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
        if (m_pSws == nullptr) {
            for (int y = 0; y < h; ++y) {
                std::memcpy(planes[0] + static_cast<size_t>(y) * w,
                            frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], w);
            }
            for (int p = 1; p < 3; ++p) {
                for (int y = 0; y < ch; ++y) {
                    std::memcpy(planes[p] + static_cast<size_t>(y) * cw,
                                frame->data[p] + static_cast<ptrdiff_t>(y) * frame->linesize[p], cw);
                }
            }
        } else {
            // sws writes chroma of (w+1)/2 columns; go through a frame of that layout for odd sizes.
            if ((w | h) & 1) {
                AVFrame* tmp = av_frame_alloc();
                if (tmp == nullptr) {
                    return false;
                }
                tmp->format = AV_PIX_FMT_YUV420P;
                tmp->width = w;
                tmp->height = h;
                if (av_frame_get_buffer(tmp, 0) < 0) {
                    av_frame_free(&tmp);
                    return false;
                }
                sws_scale(m_pSws, frame->data, frame->linesize, 0, h, tmp->data, tmp->linesize);
                for (int y = 0; y < h; ++y) {
                    std::memcpy(planes[0] + static_cast<size_t>(y) * w,
                                tmp->data[0] + static_cast<ptrdiff_t>(y) * tmp->linesize[0], w);
                }
                for (int p = 1; p < 3; ++p) {
                    for (int y = 0; y < ch; ++y) {
                        std::memcpy(planes[p] + static_cast<size_t>(y) * cw,
                                    tmp->data[p] + static_cast<ptrdiff_t>(y) * tmp->linesize[p], cw);
                    }
                }
                av_frame_free(&tmp);
            } else {
                int strides[3] = {w, cw, cw};
                sws_scale(m_pSws, frame->data, frame->linesize, 0, h, planes, strides);
            }
        }
    } else {
        // Last row first with a negative stride: read from its start, the buffer is bottom-up.
        uint8_t* dst[1] = {base + static_cast<size_t>(h - 1) * w * 3};
        int stride[1] = {-w * 3};
        sws_scale(m_pSws, frame->data, frame->linesize, 0, h, dst, stride);
    }
    m_nScaleMs += OsGetTickCount() - t0;
    return true;
}

void CFrameOutput::Deliver() {
    const int64_t t0 = OsGetTickCount();
    CallDoVideoBuffer(m_ctx, m_buffer.data(), m_nWidth, m_nHeight);
    m_nDrawMs += OsGetTickCount() - t0;
}
