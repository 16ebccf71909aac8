#pragma once

// A device-independent bitmap held as one packed block (BITMAPINFOHEADER or BITMAPCOREHEADER,
// colour table, pixel rows), loaded from ".bmp" files, drawn at 1:1 or stretched and rescaled
// (FreeImage's Catmull-Rom filter, or a plain nearest-pixel resample).

#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

class QPainter;

using PackedDib = std::vector<std::uint8_t>;

// Plain functions over a packed DIB; each assumes at least a complete header.
std::uint32_t DibHeaderSize(const std::uint8_t* dib);
int DibWidth(const std::uint8_t* dib);
int DibHeight(const std::uint8_t* dib);
int DibBitCount(const std::uint8_t* dib);
int DibNumColors(const std::uint8_t* dib);
int DibPaletteSize(const std::uint8_t* dib);
std::uint32_t DibRowBytes(const std::uint8_t* dib);
// Header + colour table + pixels; a zero biSizeImage is first filled in.
std::uint32_t DibSize(std::uint8_t* dib);
const std::uint8_t* FindDibBits(const std::uint8_t* dib);
// A packed DIB (24 or 32 bits, or indexed) of an image; empty on failure.
PackedDib DibFromImage(const QImage& image);
// The pixels of a packed DIB as an image; null on failure.
QImage DibToImage(const PackedDib& dib);
// A new packed DIB of the given size, nearest pixel; empty on failure.
PackedDib ResampleDib(const PackedDib& dib, int width, int height);

class CDibImage {
public:
    CDibImage() = default;

    bool LoadFile(const QString& path);
    // Takes a copy; non-square pixels are resampled to square ones.
    bool SetPackedDib(const std::uint8_t* dib, std::size_t size);
    bool CreateFromImage(const QImage& image);
    bool Draw(QPainter& p, int x, int y) const;
    bool StretchDraw(QPainter& p, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const;
    int GetWidth() const;
    int GetHeight() const;
    bool IsValid() const { return !m_dib.empty(); }
    void Scale(double xFactor, double yFactor, bool useFreeImage, bool busyCursor = false);
    const PackedDib& GetPackedDib() const { return m_dib; }
    const QImage& GetImage() const { return m_image; }

    double m_dXScale = 1.0;
    double m_dYScale = 1.0;

private:
    bool Rebuild();
    PackedDib m_dib;
    QImage m_image;
};
