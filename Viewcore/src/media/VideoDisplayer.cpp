/*
 * Keeps a drawing surface and the destination and source sizes from Start until Stop, and hands
 * each bottom-up BGR picture to the surface's stretch call. Start goes through Stop first, so it
 * can be called again without a Stop in between.
 */
#include "media/VideoDisplayer.h"

int CVideoDisplayer::Start(CDC* dc, int dstWidth, int dstHeight, int srcWidth, int srcHeight) {
    Stop();
    if (dc == nullptr || srcWidth < 1 || srcHeight < 1) {
        return -1;
    }
    m_pDC = dc;
    m_nDstWidth = dstWidth;
    m_nDstHeight = dstHeight;
    m_nSrcWidth = srcWidth;
    m_nSrcHeight = srcHeight;
    m_header = VideoBitmapHeader{};
    m_header.biWidth = srcWidth;
    m_header.biHeight = srcHeight;
    m_bStarted = true;
    return 0;
}

int CVideoDisplayer::Stop() {
    if (!m_bStarted) {
        return -1;
    }
    m_bStarted = false;
    m_pDC = nullptr;
    return 0;
}

int CVideoDisplayer::DisplayVideoBuffer(unsigned char* data, int, int) {
    if (!m_bStarted || data == nullptr) {
        return -1;
    }
    const int w = m_nDstWidth - 4;
    const int h = m_nDstHeight - 3;
    // A destination of 4 by 3 or smaller draws nothing but still returns 0.
    if (w > 0 && h > 0) {
        m_pDC->StretchBgr(data, m_nSrcWidth, m_nSrcHeight, 0, 0, w, h);
    }
    return 0;
}
