#pragma once

// One decoded picture as the decoder hands it to the session, the camera and their frame
// callbacks, on the decoder thread; valid only during the call. It holds the decoder's planar
// YUV 4:2:0 planes with their strides and makes the other forms on request, each at most once per
// picture: the contiguous YUV or bottom-up BGR buffer the data callbacks take, or 32-bit RGB at
// the size a view shows, converted and scaled in one step without a full-size intermediate.
// Share() keeps the picture past the call (a view that converts it when it paints).

#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;

class CVideoFrame {
public:
    // A picture in the decoder's planes. yuvOutput chooses what Data() gives. The buffers receive
    // the contiguous forms; they belong to the decoder and are reused for every picture.
    // source is the decoded picture the planes belong to, when there is one.
    CVideoFrame(const uint8_t* const planes[3], const int strides[3], int width, int height, bool yuvOutput,
                std::vector<uint8_t>* yuvBuffer, std::vector<uint8_t>* bgrBuffer,
                const AVFrame* source = nullptr);
    // A picture that is already in one of the contiguous forms (yuv: Y, U, V planes one after the
    // other; else BGR rows, bottom row first).
    CVideoFrame(unsigned char* data, int width, int height, bool yuv);
    CVideoFrame(const CVideoFrame&) = delete;
    CVideoFrame& operator=(const CVideoFrame&) = delete;
    ~CVideoFrame();

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    bool IsYuvOutput() const { return m_bYuvOutput; }
    // Planar YUV 4:2:0; null planes for a BGR picture given as such.
    const uint8_t* const* Planes() const { return m_planes; }
    const int* Strides() const { return m_strides; }
    bool HasPlanes() const { return m_planes[0] != nullptr; }

    // The form the session asked for; null when out of memory.
    unsigned char* Data() { return m_bYuvOutput ? Yuv420() : Bgr24(); }
    unsigned char* Yuv420();  // Y plane, then U, then V, without padding
    unsigned char* Bgr24();   // width*3 bytes a row, bottom row first

    // 32-bit RGB (bytes B, G, R, 0xFF: the native order of a 0xAARRGGBB word) of dstW x dstH from
    // the crop rectangle of the picture. False when the sizes are empty or memory runs out.
    bool ToRgb32(uint8_t* dst, int dstStride, int dstW, int dstH, int cropX, int cropY, int cropW,
                 int cropH) const;

    // The same picture, valid after the call and on any thread: it holds a reference to the
    // decoder's buffers, which are not copied. Only the planes and ToRgb32 are available on it.
    // Null for a picture not in a decoder's buffers, or when memory runs out.
    std::shared_ptr<const CVideoFrame> Share() const;

private:
    const uint8_t* m_planes[3] = {nullptr, nullptr, nullptr};
    int m_strides[3] = {0, 0, 0};
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bYuvOutput = true;
    unsigned char* m_pYuv = nullptr;  // contiguous YUV, made or given
    unsigned char* m_pBgr = nullptr;  // bottom-up BGR, made or given
    std::vector<uint8_t>* m_pYuvBuffer = nullptr;
    std::vector<uint8_t>* m_pBgrBuffer = nullptr;
    const AVFrame* m_pSource = nullptr;
    AVFrame* m_pOwned = nullptr;  // a shared picture's own reference to the buffers
};
