#pragma once

// Paints 24-bit bottom-up BGR pictures into a drawing surface. The engine has no window system
// of its own: the surface is whatever the caller wraps in a CDC (the program wraps a QPainter).

#include <cstdint>

// A drawing surface.
class CDC {
public:
    // Draws a bottom-up BGR picture of srcWidth x srcHeight stretched into the rectangle.
    virtual void StretchBgr(const unsigned char* data, int srcWidth, int srcHeight, int x, int y, int width,
                            int height) = 0;

protected:
    ~CDC() = default;
};

// The header the picture is described by: 40-byte size, 1 plane, 24 bits, uncompressed.
struct VideoBitmapHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;
};

class CVideoDisplayer {
public:
    CVideoDisplayer() = default;
    ~CVideoDisplayer() { Stop(); }
    CVideoDisplayer(const CVideoDisplayer&) = delete;
    CVideoDisplayer& operator=(const CVideoDisplayer&) = delete;

    // Stops a started displayer first; 0, or -1 without a surface or with a size below 1.
    int Start(CDC* dc, int dstWidth, int dstHeight, int srcWidth, int srcHeight);
    // -1 when not started.
    int Stop();
    // Draws into (0, 0, dstWidth - 4, dstHeight - 3) at the source size given to Start; the
    // width and height passed here are not used. -1 when not started.
    int DisplayVideoBuffer(unsigned char* data, int width, int height);
    bool IsStarted() const { return m_bStarted; }

private:
    bool m_bStarted = false;
    int m_nDstWidth = 0;
    int m_nDstHeight = 0;
    int m_nSrcWidth = 0;
    int m_nSrcHeight = 0;
    VideoBitmapHeader m_header;
    CDC* m_pDC = nullptr;
};
