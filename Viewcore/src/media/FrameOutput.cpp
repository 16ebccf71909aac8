/*
 * Prepares each decoded picture as three plane pointers and strides and hands it to the session.
 * YUV 4:2:0 pictures are used in place; other formats are converted by swscale into a scratch
 * picture owned here. Convert must precede Deliver, which wraps the last prepared planes, the
 * reusable YUV and BGR buffers and the picture they belong to in a CVideoFrame. Conversion and
 * delivery times add up in m_nScaleMs and m_nDrawMs.
 */
#include "media/FrameOutput.h"

#include "media/FFMpegContext.h"
#include "media/VideoFrame.h"
#include "os/Os.h"

CFrameOutput::~CFrameOutput() {
    sws_freeContext(m_pSws);
    av_frame_free(&m_pScratch);
}

bool CFrameOutput::Convert(const AVFrame* frame, const char* sizeLog) {
    const int w = frame->width;
    const int h = frame->height;
    if (w <= 0 || h <= 0) {
        return false;
    }
    // The shared size changes only when the picture's size differs, and the change is logged with
    // the old and then the new width and height.
    if (w != m_ctx->nWidth.load() || h != m_ctx->nHeight.load()) {
        OsDebugPrint(sizeLog, m_ctx->nWidth.load(), m_ctx->nHeight.load(), w, h);
        m_ctx->nWidth = w;
        m_ctx->nHeight = h;
    }
    m_nWidth = w;
    m_nHeight = h;
    const auto fmt = static_cast<AVPixelFormat>(frame->format);
    if (fmt == AV_PIX_FMT_YUV420P) {
        m_pSource = frame;
        for (int i = 0; i < 3; ++i) {
            m_planes[i] = frame->data[i];
            m_strides[i] = frame->linesize[i];
        }
        return true;
    }
    // Full-range (JPEG) and 4:2:2 pictures are brought to limited-range 4:2:0 once, so every
    // consumer sees one form.
    const int64_t t0 = OsGetTickCount();
    // A scratch picture that a view still shares is left to it: the next one gets new buffers.
    if (m_pScratch == nullptr || m_pScratch->width != w || m_pScratch->height != h ||
        !av_frame_is_writable(m_pScratch)) {
        av_frame_free(&m_pScratch);
        m_pScratch = av_frame_alloc();
        if (m_pScratch == nullptr) {
            return false;
        }
        m_pScratch->format = AV_PIX_FMT_YUV420P;
        m_pScratch->width = w;
        m_pScratch->height = h;
        // Padded rows: swscale writes whole SIMD blocks.
        if (av_frame_get_buffer(m_pScratch, 64) < 0) {
            av_frame_free(&m_pScratch);
            return false;
        }
    }
    // sws_getCachedContext keeps the existing context while sizes, formats and flags match, and
    // makes a new one otherwise.
    m_pSws = sws_getCachedContext(m_pSws, w, h, fmt, w, h, AV_PIX_FMT_YUV420P, m_nSwsFlags, nullptr, nullptr,
                                  nullptr);
    if (m_pSws == nullptr) {
        return false;
    }
    sws_scale(m_pSws, frame->data, frame->linesize, 0, h, m_pScratch->data, m_pScratch->linesize);
    m_pSource = m_pScratch;
    for (int i = 0; i < 3; ++i) {
        m_planes[i] = m_pScratch->data[i];
        m_strides[i] = m_pScratch->linesize[i];
    }
    // Only conversions are timed; pass-through pictures add nothing to m_nScaleMs.
    m_nScaleMs += OsGetTickCount() - t0;
    return true;
}

void CFrameOutput::Deliver() {
    const int64_t t0 = OsGetTickCount();
    CVideoFrame frame(m_planes, m_strides, m_nWidth, m_nHeight, m_ctx->bYuvOutput != 0, &m_yuv, &m_bgr,
                      m_pSource);
    CallDoVideoFrame(m_ctx, frame);
    m_nDrawMs += OsGetTickCount() - t0;
}
