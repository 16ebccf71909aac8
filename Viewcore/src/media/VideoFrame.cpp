/*
 * Wraps one decoded 4:2:0 picture and converts it on demand. The picture comes either as three
 * borrowed planes, optionally backed by an FFmpeg frame, or as one packed YUV or bottom-up BGR
 * buffer. Yuv420 and Bgr24 convert once into buffers the caller supplies and then return the
 * cached pointer, so those buffers must outlive the frame and can be reused across frames. ToRgb32
 * crops and scales into a top-down 32-bit surface without touching those caches. Share makes a
 * copy that keeps the planes alive through its own FFmpeg reference.
 */
#include "media/VideoFrame.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <new>

#include "media/YuvToBgr.h"

namespace {
// Only grows, so a buffer reused across frames keeps its largest size; an allocation failure
// becomes false instead of an exception.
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

// The bilinear filter's rounding may leave alpha below opaque; 32-bit RGB wants it opaque.
void MakeOpaque(uint8_t* dst, int stride, int w, int h) {
    // ORs 0xFF into the top byte of each 32-bit pixel, which on a little-endian machine is the
    // alpha byte of libyuv's ARGB; only the first w pixels of a row are touched, so stride padding
    // is left alone.
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            row[x] |= 0xFF000000u;
        }
    }
}

// Chroma planes round down on odd sizes: 1280x720 gives 921600 + 2*640*360 = 1382400 bytes, and
// 5x3 gives 15 + 2*2*1 = 19.
size_t Yuv420Bytes(int w, int h) {
    return static_cast<size_t>(w) * h + 2 * static_cast<size_t>(w / 2) * (h / 2);
}
}  // namespace

// Borrows everything: the plane pointers, both conversion buffers and the source frame must stay
// valid for the object's life, because no reference is taken here.
CVideoFrame::CVideoFrame(const uint8_t* const planes[3], const int strides[3], int width, int height,
                         bool yuvOutput, std::vector<uint8_t>* yuvBuffer, std::vector<uint8_t>* bgrBuffer,
                         const AVFrame* source)
    : m_nWidth(width),
      m_nHeight(height),
      m_bYuvOutput(yuvOutput),
      m_pYuvBuffer(yuvBuffer),
      m_pBgrBuffer(bgrBuffer),
      m_pSource(source) {
    for (int i = 0; i < 3; ++i) {
        m_planes[i] = planes[i];
        m_strides[i] = strides[i];
    }
}

// Packed YUV is split at its I420 offsets with strides of width and width/2, the same layout
// Yuv420 writes; packed BGR is read as bottom-up rows of width*3 bytes.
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

// Frees the FFmpeg reference that Share attached to a copy; that reference is what keeps the
// copy's planes valid.
CVideoFrame::~CVideoFrame() {
    av_frame_free(&m_pOwned);
}

std::shared_ptr<const CVideoFrame> CVideoFrame::Share() const {
    // The copy's planes stay valid only through a new reference to the source's buffers, so
    // without a source or planes there is nothing to share.
    if (m_pSource == nullptr || m_planes[0] == nullptr) {
        return nullptr;
    }
    // av_frame_clone references the same data buffers rather than copying the pixels.
    AVFrame* ref = av_frame_clone(m_pSource);
    if (ref == nullptr) {
        return nullptr;
    }
    std::shared_ptr<CVideoFrame> shared;
    // The copy gets no conversion buffers, so its Yuv420 and Bgr24 take their early return instead
    // of converting.
    try {
        // The planes may start inside the buffers (a crop): the same pointers stay valid while
        // the reference lives.
        shared = std::make_shared<CVideoFrame>(m_planes, m_strides, m_nWidth, m_nHeight, m_bYuvOutput,
                                               nullptr, nullptr);
    } catch (const std::bad_alloc&) {
        // The clone must be dropped here, or its reference would never be released.
        av_frame_free(&ref);
        return nullptr;
    }
    // Attached only after construction has succeeded, so the copy's destructor is the one place
    // that frees it.
    shared->m_pOwned = ref;
    return shared;
}

unsigned char* CVideoFrame::Yuv420() {
    // After the first successful call the pointer is cached; frames without planes or a buffer
    // return m_pYuv as it stands.
    if (m_pYuv != nullptr || m_planes[0] == nullptr || m_pYuvBuffer == nullptr) {
        return m_pYuv;
    }
    const int w = m_nWidth, h = m_nHeight, cw = w / 2, ch = h / 2;
    if (!Resize(*m_pYuvBuffer, Yuv420Bytes(w, h))) {
        return nullptr;
    }
    // Strides are dropped: each plane is copied into a tight Y, U, V layout, so a 1280x720 frame
    // fills 1382400 bytes.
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
    // One pass straight from the planes, bottom row first.
    uint8_t* out = m_pBgrBuffer->data();
    // Runs the fastest kernel this processor has; on failure m_pBgr stays unset, so a later call
    // tries again.
    if (!ztx::media::I420ToBottomUpBgr24(m_planes, m_strides, w, h, out)) {
        return nullptr;
    }
    m_pBgr = out;
    return m_pBgr;
}

// Returns false on bad arguments, on a crop that is empty after clipping, on allocation failure or
// on a libyuv error. The planes are used when there are any, and the packed BGR picture otherwise.
bool CVideoFrame::ToRgb32(uint8_t* dst, int dstStride, int dstW, int dstH, int cropX, int cropY, int cropW,
                          int cropH) const {
    if (dst == nullptr || dstW <= 0 || dstH <= 0) {
        return false;
    }
    // Whole chroma samples: the crop starts on even coordinates.
    cropX = std::max(0, cropX) & ~1;
    cropY = std::max(0, cropY) & ~1;
    // Example on a 1280-wide picture: cropX 1275 rounds down to 1274, and a cropW of 100 is then
    // clipped to 6; the width is not widened to make up for the rounding.
    cropW = std::min(cropW, m_nWidth - cropX);
    cropH = std::min(cropH, m_nHeight - cropY);
    if (cropW <= 0 || cropH <= 0) {
        return false;
    }
    // Each thread has its own scratch vector, reused across calls and only ever grown.
    thread_local std::vector<uint8_t> scratch;
    if (m_planes[0] != nullptr) {
        const uint8_t* y = m_planes[0] + static_cast<ptrdiff_t>(cropY) * m_strides[0] + cropX;
        const uint8_t* u = m_planes[1] + static_cast<ptrdiff_t>(cropY / 2) * m_strides[1] + cropX / 2;
        const uint8_t* v = m_planes[2] + static_cast<ptrdiff_t>(cropY / 2) * m_strides[2] + cropX / 2;
        if (cropW == dstW && cropH == dstH) {
            return libyuv::I420ToARGB(y, m_strides[0], u, m_strides[1], v, m_strides[2], dst, dstStride, dstW,
                                      dstH) == 0;
        }
        // Taken when either side grows, even if the other side shrinks.
        if (dstW > cropW || dstH > cropH) {
            // Enlarging: the crop becomes RGB at its own (smaller) size, then is interpolated up;
            // cheaper than interpolating three planes and converting every output pixel.
            if (!Resize(scratch, static_cast<size_t>(cropW) * cropH * 4)) {
                return false;
            }
            libyuv::I420ToARGB(y, m_strides[0], u, m_strides[1], v, m_strides[2], scratch.data(), cropW * 4,
                               cropW, cropH);
            if (libyuv::ARGBScale(scratch.data(), cropW * 4, cropW, cropH, dst, dstStride, dstW, dstH,
                                  libyuv::kFilterBilinear) != 0) {
                return false;
            }
            // Only the bilinear paths call MakeOpaque; the direct and unfiltered paths keep the
            // alpha that libyuv's conversion writes.
            MakeOpaque(dst, dstStride, dstW, dstH);
            return true;
        }
        // Shrinking samples the nearest pixels (what a grid of small views needs, and cheap): only
        // the picture rows that are shown are converted, one at a time in a cache-resident row,
        // and their columns sampled straight into the output.
        if (!Resize(scratch, static_cast<size_t>(cropW) * 4)) {
            return false;
        }
        int converted = -1;
        for (int row = 0; row < dstH; ++row) {
            // sy is the source row under the centre of output row `row`: a cropH of 720 into a
            // dstH of 180 gives rows 2, 6, 10 and so on.
            const int sy = static_cast<int>((2LL * row + 1) * cropH / (2LL * dstH));
            if (sy != converted) {
                // The crop starts on an even row, so picture row cropY + sy has chroma row (cropY + sy) / 2.
                const int cy = (cropY + sy) / 2 - cropY / 2;
                // cy counts from u and v, which already start at chroma row cropY/2: cropY 4 with
                // sy 3 gives 7/2 - 2 = 1.
                if (libyuv::I420ToARGB(y + static_cast<ptrdiff_t>(sy) * m_strides[0], m_strides[0],
                                       u + static_cast<ptrdiff_t>(cy) * m_strides[1], m_strides[1],
                                       v + static_cast<ptrdiff_t>(cy) * m_strides[2], m_strides[2],
                                       scratch.data(), cropW * 4, cropW, 1) != 0) {
                    return false;
                }
                converted = sy;
            }
            // A one-row unfiltered scale takes the nearest source column for each output column
            // and writes straight into the output row.
            if (libyuv::ARGBScale(scratch.data(), cropW * 4, cropW, 1,
                                  dst + static_cast<ptrdiff_t>(row) * dstStride, dstStride, dstW, 1,
                                  libyuv::kFilterNone) != 0) {
                return false;
            }
        }
        return true;
    }
    if (m_pBgr == nullptr) {
        return false;
    }
    // A BGR picture given as such (bottom-up): expand the crop, then scale it.
    const int rowBytes = m_nWidth * 3;
    // Picture row cropY is stored at memory row m_nHeight-1-cropY; the negative stride then walks
    // up through memory, which is down through the picture, so the output comes out top-down.
    const uint8_t* top = m_pBgr + static_cast<ptrdiff_t>(m_nHeight - 1 - cropY) * rowBytes + cropX * 3;
    if (cropW == dstW && cropH == dstH) {
        // libyuv's RGB24 is B, G, R in memory, which matches the stored BGR bytes.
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
    MakeOpaque(dst, dstStride, dstW, dstH);
    return true;
}
