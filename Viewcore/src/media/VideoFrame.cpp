#include "media/VideoFrame.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <new>

namespace {
bool Resize(std::vector<uint8_t>& v, size_t bytes) {
    try {
        if (v.size() < bytes) {
            v.resize(bytes);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

size_t Yuv420Bytes(int w, int h) {
    return static_cast<size_t>(w) * h + 2 * static_cast<size_t>(w / 2) * (h / 2);
}
}  // namespace

CVideoFrame::CVideoFrame(const uint8_t* const planes[3], const int strides[3], int width, int height,
                         bool yuvOutput, std::vector<uint8_t>* yuvBuffer, std::vector<uint8_t>* bgrBuffer)
    : m_nWidth(width),
      m_nHeight(height),
      m_bYuvOutput(yuvOutput),
      m_pYuvBuffer(yuvBuffer),
      m_pBgrBuffer(bgrBuffer) {
    for (int i = 0; i < 3; ++i) {
        m_planes[i] = planes[i];
        m_strides[i] = strides[i];
    }
}

CVideoFrame::CVideoFrame(unsigned char* data, int width, int height, bool yuv)
    : m_nWidth(width), m_nHeight(height), m_bYuvOutput(yuv) {
    if (yuv) {
        m_pYuv = data;
        const size_t luma = static_cast<size_t>(width) * height;
        const size_t chroma = static_cast<size_t>(width / 2) * (height / 2);
        m_planes[0] = data;
        m_planes[1] = data + luma;
        m_planes[2] = data + luma + chroma;
        m_strides[0] = width;
        m_strides[1] = m_strides[2] = width / 2;
    } else {
        m_pBgr = data;
    }
}

unsigned char* CVideoFrame::Yuv420() {
    if (m_pYuv != nullptr || m_planes[0] == nullptr || m_pYuvBuffer == nullptr) {
        return m_pYuv;
    }
    const int w = m_nWidth, h = m_nHeight, cw = w / 2, ch = h / 2;
    if (!Resize(*m_pYuvBuffer, Yuv420Bytes(w, h))) {
        return nullptr;
    }
    uint8_t* y = m_pYuvBuffer->data();
    uint8_t* u = y + static_cast<size_t>(w) * h;
    uint8_t* v = u + static_cast<size_t>(cw) * ch;
    libyuv::CopyPlane(m_planes[0], m_strides[0], y, w, w, h);
    libyuv::CopyPlane(m_planes[1], m_strides[1], u, cw, cw, ch);
    libyuv::CopyPlane(m_planes[2], m_strides[2], v, cw, cw, ch);
    m_pYuv = y;
    return m_pYuv;
}

unsigned char* CVideoFrame::Bgr24() {
    if (m_pBgr != nullptr || m_planes[0] == nullptr || m_pBgrBuffer == nullptr) {
        return m_pBgr;
    }
    const int w = m_nWidth, h = m_nHeight;
    if (!Resize(*m_pBgrBuffer, static_cast<size_t>(w) * h * 3)) {
        return nullptr;
    }
    // In strips that stay in the cache: YUV to 32-bit, then packed to 24-bit (libyuv's RGB24 is
    // B, G, R in memory), the strip's rows written bottom-up; faster than the direct conversion.
    constexpr int kStrip = 16;
    thread_local std::vector<uint8_t> strip;
    if (!Resize(strip, static_cast<size_t>(w) * 4 * kStrip)) {
        return nullptr;
    }
    uint8_t* out = m_pBgrBuffer->data();
    for (int r0 = 0; r0 < h; r0 += kStrip) {
        const int rows = std::min(kStrip, h - r0);
        libyuv::I420ToARGB(m_planes[0] + static_cast<ptrdiff_t>(r0) * m_strides[0], m_strides[0],
                           m_planes[1] + static_cast<ptrdiff_t>(r0 / 2) * m_strides[1], m_strides[1],
                           m_planes[2] + static_cast<ptrdiff_t>(r0 / 2) * m_strides[2], m_strides[2],
                           strip.data(), w * 4, w, rows);
        // Picture rows r0 .. r0+rows-1 go to buffer rows h-1-r0 down to h-r0-rows.
        libyuv::ARGBToRGB24(strip.data(), w * 4, out + static_cast<size_t>(h - r0 - rows) * w * 3, w * 3, w,
                            -rows);
    }
    m_pBgr = out;
    return m_pBgr;
}

bool CVideoFrame::ToRgb32(uint8_t* dst, int dstStride, int dstW, int dstH, int cropX, int cropY, int cropW,
                          int cropH) const {
    if (dst == nullptr || dstW <= 0 || dstH <= 0) {
        return false;
    }
    // Whole chroma samples: the crop starts on even coordinates.
    cropX = std::max(0, cropX) & ~1;
    cropY = std::max(0, cropY) & ~1;
    cropW = std::min(cropW, m_nWidth - cropX);
    cropH = std::min(cropH, m_nHeight - cropY);
    if (cropW <= 0 || cropH <= 0) {
        return false;
    }
    thread_local std::vector<uint8_t> scratch;
    if (m_planes[0] != nullptr) {
        const uint8_t* y = m_planes[0] + static_cast<ptrdiff_t>(cropY) * m_strides[0] + cropX;
        const uint8_t* u = m_planes[1] + static_cast<ptrdiff_t>(cropY / 2) * m_strides[1] + cropX / 2;
        const uint8_t* v = m_planes[2] + static_cast<ptrdiff_t>(cropY / 2) * m_strides[2] + cropX / 2;
        if (cropW == dstW && cropH == dstH) {
            return libyuv::I420ToARGB(y, m_strides[0], u, m_strides[1], v, m_strides[2], dst, dstStride, dstW,
                                      dstH) == 0;
        }
        // Scaling the planes first converts only the pixels that are shown.
        const int cw = (dstW + 1) / 2, ch = (dstH + 1) / 2;
        if (!Resize(scratch, static_cast<size_t>(dstW) * dstH + 2 * static_cast<size_t>(cw) * ch)) {
            return false;
        }
        uint8_t* sy = scratch.data();
        uint8_t* su = sy + static_cast<size_t>(dstW) * dstH;
        uint8_t* sv = su + static_cast<size_t>(cw) * ch;
        // Shrinking samples the nearest pixels (what a grid of small views needs, and cheap);
        // enlarging interpolates.
        const libyuv::FilterMode filter =
            dstW <= cropW && dstH <= cropH ? libyuv::kFilterNone : libyuv::kFilterBilinear;
        if (libyuv::I420Scale(y, m_strides[0], u, m_strides[1], v, m_strides[2], cropW, cropH, sy, dstW, su,
                              cw, sv, cw, dstW, dstH, filter) != 0) {
            return false;
        }
        return libyuv::I420ToARGB(sy, dstW, su, cw, sv, cw, dst, dstStride, dstW, dstH) == 0;
    }
    if (m_pBgr == nullptr) {
        return false;
    }
    // A BGR picture given as such (bottom-up): expand the crop, then scale it.
    const int rowBytes = m_nWidth * 3;
    const uint8_t* top = m_pBgr + static_cast<ptrdiff_t>(m_nHeight - 1 - cropY) * rowBytes + cropX * 3;
    if (cropW == dstW && cropH == dstH) {
        return libyuv::RGB24ToARGB(top, -rowBytes, dst, dstStride, dstW, dstH) == 0;
    }
    if (!Resize(scratch, static_cast<size_t>(cropW) * cropH * 4)) {
        return false;
    }
    libyuv::RGB24ToARGB(top, -rowBytes, scratch.data(), cropW * 4, cropW, cropH);
    if (libyuv::ARGBScale(scratch.data(), cropW * 4, cropW, cropH, dst, dstStride, dstW, dstH,
                          libyuv::kFilterBilinear) != 0) {
        return false;
    }
    // The filter's rounding may leave alpha below opaque; 32-bit RGB wants it opaque.
    for (int y = 0; y < dstH; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dstStride);
        for (int x = 0; x < dstW; ++x) {
            row[x] |= 0xFF000000u;
        }
    }
    return true;
}
