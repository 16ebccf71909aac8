/*
 * Keeps a picture as a packed DIB (header, optional colour masks, colour table and pixels) and
 * mirrors it in a QImage for drawing. Every block reaching CDibImage passes SetPackedDib, which
 * checks and normalises it. When the block's two resolutions differ, SetPackedDib resamples it to
 * square pixels, then rebuilds the QImage; on failure the previous block and image are put back.
 * Conversions to and from QImage go through an in-memory BMP file that Qt's reader parses. Scale
 * resizes through Qt or through FreeImage and also restores the old block when the result cannot
 * be read.
 */
#include "core/controls/DibImage.h"

#include <FreeImage.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <cstring>
#include <mutex>

namespace {
// Little-endian reads and writes that do not depend on the host's byte order.
std::uint32_t Rd32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint16_t Rd16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
void Wr32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = std::uint8_t(v >> (8 * i));
    }
}
// A header size of 40 or more means the info layout. A smaller size means the core layout, with
// 16-bit size fields and 3-byte colour entries.
bool IsInfo(const std::uint8_t* dib) {
    return Rd32(dib) >= 40;
}

// Sizes beyond these are refused: no map picture or icon comes near them.
constexpr int kMaxSide = 30000;
// Width times height must stay at or below this, with the product computed in 64 bits so it cannot
// overflow.
constexpr std::uint64_t kMaxPixels = 200ull * 1000 * 1000;

// Shows the wait cursor for its lifetime only when asked and when an application object exists.
// The destructor restores only what the constructor set.
class BusyCursor {
public:
    explicit BusyCursor(bool on) : m_on(on && qApp != nullptr) {
        if (m_on) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    ~BusyCursor() {
        if (m_on) {
            QApplication::restoreOverrideCursor();
        }
    }

private:
    bool m_on;
};

// A BMP file image: file header + packed DIB.
QByteArray BmpFileOf(const PackedDib& dib) {
    QByteArray file(14, '\0');
    auto* h = reinterpret_cast<std::uint8_t*>(file.data());
    h[0] = 'B';
    h[1] = 'M';
    // Bytes 2 to 5 hold the whole file's size, and bytes 10 to 13 hold the offset of the pixels
    // from the start of the file.
    Wr32(h + 2, std::uint32_t(dib.size() + 14));
    std::uint32_t extra = 0;
    // Only a 40-byte header with compression 3 (bit fields) has three 4-byte masks between it and
    // the table.
    if (IsInfo(dib.data()) && Rd32(dib.data() + 16) == 3 && Rd32(dib.data()) == 40) {
        extra = 12;  // colour masks follow a 40-byte header
    }
    Wr32(h + 10, std::uint32_t(14 + DibHeaderSize(dib.data()) + extra + DibPaletteSize(dib.data())));
    file.append(reinterpret_cast<const char*>(dib.data()), qsizetype(dib.size()));
    return file;
}

// Run-length pixels (RLE8 for 8 bits, RLE4 for 4 bits) unpacked into plain bottom-up rows of
// the same depth. Rows start at index 0, so data that ends early leaves defined pixels; runs,
// deltas and literal blocks that go past a row or the picture are cut, never written outside.
bool ExpandRle(const std::uint8_t* src, std::size_t size, int bits, int width, int height,
               std::uint32_t rowBytes, std::vector<std::uint8_t>* rows) {
    // Every row is zeroed first, so pixels that no run reaches stay at index 0.
    rows->assign(std::size_t(rowBytes) * std::size_t(height), 0);
    auto put = [&](int x, int y, unsigned index) {
        if (x < 0 || x >= width || y < 0 || y >= height) {
            return;
        }
        std::uint8_t* row = rows->data() + std::size_t(y) * rowBytes;
        if (bits == 8) {
            row[x] = std::uint8_t(index);
        } else {
            // In 4-bit rows the even pixel takes the high nibble and the odd pixel the low one;
            // the other nibble of the byte is kept.
            std::uint8_t& b = row[x / 2];
            b = (x % 2 == 0) ? std::uint8_t((b & 0x0F) | ((index & 0x0F) << 4))
                             : std::uint8_t((b & 0xF0) | (index & 0x0F));
        }
    };
    std::size_t i = 0;
    int x = 0, y = 0;
    while (i + 1 < size && y < height) {
        const unsigned count = src[i], value = src[i + 1];
        i += 2;
        if (count > 0) {
            // An encoded run repeats value (8 bits) or alternates its two nibbles (4 bits). For
            // example, count 5 and value 0x12 in RLE4 give 1,2,1,2,1. Pixels past the row's end
            // are dropped.
            for (unsigned k = 0; k < count && x < width; ++k, ++x) {
                put(x, y, bits == 8 ? value : (k % 2 == 0 ? value >> 4 : value & 0x0F));
            }
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            break;
        } else if (value == 2) {  // delta
            // A delta needs two more bytes; without them, decoding stops.
            if (i + 1 >= size) {
                break;
            }
            // The offsets are unsigned bytes, so x and y only grow. put drops any pixel that then
            // lies outside the picture.
            x += src[i];
            y += src[i + 1];
            i += 2;
        } else {  // literal pixels, padded to a 16-bit boundary
            // Literal data takes value bytes at 8 bits, or half that rounded up at 4 bits, plus
            // one pad byte when that count is odd. For example, 5 RLE4 pixels use 3 bytes plus 1.
            const std::size_t bytes = bits == 8 ? value : (value + 1) / 2;
            for (unsigned k = 0; k < value; ++k) {
                const std::size_t at = i + (bits == 8 ? k : k / 2);
                if (at >= size) {
                    break;
                }
                put(x + int(k), y, bits == 8 ? src[at] : (k % 2 == 0 ? src[at] >> 4 : src[at] & 0x0F));
            }
            x += int(value);
            i += bytes + (bytes % 2);
        }
    }
    // Always true: malformed run data only leaves zero pixels behind.
    return true;
}

// The form every later step can trust (Qt's reader, FreeImage, drawing): run-length pixels
// unpacked, the colour table of an indexed picture filled up to its full size (black) so that
// no pixel value can point past it, and pixels that lie inside the block. False: refuse.
bool NormaliseDib(PackedDib* dib) {
    // Only 40-byte info headers are rewritten. Any other header is only checked for room.
    if (dib->size() < 40 || !IsInfo(dib->data()) || Rd32(dib->data()) != 40) {
        // Core headers (and larger ones, which the reader refuses) keep their form; they must
        // still hold all their rows.
        if (dib->size() < 12) {
            return false;
        }
        const std::uint8_t* d = dib->data();
        // The pixels must end inside the block: the offset of the bits plus row bytes times the
        // number of rows.
        const std::uint64_t end = std::uint64_t(FindDibBits(d) - d) +
                                  std::uint64_t(DibRowBytes(d)) * std::uint64_t(std::abs(DibHeight(d)));
        return end <= dib->size();
    }
    std::uint8_t* d = dib->data();
    const int bits = Rd16(d + 14);
    const int width = int(Rd32(d + 4));
    const int height = int(Rd32(d + 8));
    const std::uint32_t compression = Rd32(d + 16);
    // Refuses a zero height and INT32_MIN (whose abs would overflow), sides or a pixel count
    // beyond the limits, and any plane count other than one.
    if (width <= 0 || width > kMaxSide || height == 0 || height == INT32_MIN || std::abs(height) > kMaxSide ||
        std::uint64_t(width) * std::uint64_t(std::abs(height)) > kMaxPixels || Rd16(d + 12) != 1) {
        return false;
    }
    const bool rle = compression == 1 || compression == 2;
    if (rle && ((compression == 1) != (bits == 8) || (compression == 2) != (bits == 4) || height < 0)) {
        return false;  // RLE8 is 8 bits, RLE4 4 bits, and both are bottom-up only
    }
    if (compression > 3) {
        return false;
    }
    std::uint32_t extra = compression == 3 ? 12 : 0;
    // A zero colours-used field means the full table for the depth (2, 16 or 256 entries). Above 8
    // bits a table is optional and holds at most 256 entries.
    std::uint32_t colours = bits <= 8 ? (Rd32(d + 32) != 0 ? Rd32(d + 32) : (1u << bits)) : Rd32(d + 32);
    if (bits <= 8 && colours > (1u << bits)) {
        return false;
    }
    if (bits > 8 && colours > 256) {
        return false;
    }
    // Example: 8 bits with 10 colours gives 40 + 0 + 10*4 = 80 bytes before the pixels.
    const std::uint64_t tableEnd = 40ull + extra + std::uint64_t(colours) * 4;
    if (tableEnd > dib->size()) {
        return false;
    }
    const std::uint32_t rowBytes = DibRowBytes(d);
    const std::uint64_t plain = std::uint64_t(rowBytes) * std::uint64_t(std::abs(height));
    const std::uint32_t fullColours = bits <= 8 ? (1u << bits) : colours;
    // An uncompressed block with a full table is fixed in place: the image-size field is set to
    // the exact pixel byte count, and for indexed pictures the colour count is written out.
    if (!rle && colours == fullColours) {
        if (tableEnd + plain > dib->size()) {
            return false;
        }
        Wr32(d + 20, std::uint32_t(plain));
        if (bits <= 8) {
            Wr32(d + 32, colours);
        }
        return true;
    }
    // Otherwise a new block is built. The header and masks are copied, the table is padded up to
    // fullColours, and the plain pixels follow. Run-length data becomes compression 0; other
    // blocks keep their compression.
    std::vector<std::uint8_t> pixels;
    if (rle) {
        // The run data is what the block holds past the table, at most biSizeImage bytes.
        std::size_t runBytes = dib->size() - std::size_t(tableEnd);
        if (Rd32(d + 20) != 0) {
            runBytes = std::min<std::size_t>(runBytes, Rd32(d + 20));
        }
        // The result is not checked because ExpandRle always returns true; short run data only
        // leaves zero pixels.
        ExpandRle(d + tableEnd, runBytes, bits, width, height, rowBytes, &pixels);
    } else {
        if (tableEnd + plain > dib->size()) {
            return false;
        }
        pixels.assign(d + tableEnd, d + tableEnd + plain);
    }
    // Sized for the full table. The zero fill makes every added colour entry black.
    PackedDib out(40 + extra + std::size_t(fullColours) * 4 + pixels.size(), 0);
    std::memcpy(out.data(), d, 40 + extra + std::size_t(colours) * 4);
    Wr32(out.data() + 16, rle ? 0 : compression);
    Wr32(out.data() + 20, std::uint32_t(pixels.size()));
    Wr32(out.data() + 32, fullColours);
    std::memcpy(out.data() + 40 + extra + std::size_t(fullColours) * 4, pixels.data(), pixels.size());
    *dib = std::move(out);
    return true;
}
}  // namespace

std::uint32_t DibHeaderSize(const std::uint8_t* dib) {
    return Rd32(dib);
}

int DibWidth(const std::uint8_t* dib) {
    // Core headers store width and height as unsigned 16-bit values at offsets 4 and 6.
    return IsInfo(dib) ? int(Rd32(dib + 4)) : Rd16(dib + 4);
}

int DibHeight(const std::uint8_t* dib) {
    return IsInfo(dib) ? int(Rd32(dib + 8)) : Rd16(dib + 6);
}

int DibBitCount(const std::uint8_t* dib) {
    return IsInfo(dib) ? Rd16(dib + 14) : Rd16(dib + 10);
}

// A nonzero colours-used field wins. Otherwise the count is the full table for 1, 4 or 8 bits, and
// 0 (no table) for deeper pixels.
int DibNumColors(const std::uint8_t* dib) {
    if (IsInfo(dib)) {
        const std::uint32_t used = Rd32(dib + 32);
        if (used != 0) {
            return int(used);
        }
    }
    switch (DibBitCount(dib)) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

int DibPaletteSize(const std::uint8_t* dib) {
    return DibNumColors(dib) * (IsInfo(dib) ? 4 : 3);
}

// Rows are padded to 32 bits. For example, 3 pixels at 24 bits are 72 bits, rounded up to 96 bits,
// which is 12 bytes.
std::uint32_t DibRowBytes(const std::uint8_t* dib) {
    const std::uint16_t planes = IsInfo(dib) ? Rd16(dib + 12) : Rd16(dib + 8);
    const std::uint64_t bits =
        std::uint64_t(DibBitCount(dib)) * planes * std::uint64_t(std::abs(DibWidth(dib)));
    return std::uint32_t(((bits + 31) / 32) * 4);
}

const std::uint8_t* FindDibBits(const std::uint8_t* dib) {
    std::uint32_t extra = (IsInfo(dib) && Rd32(dib) == 40 && Rd32(dib + 16) == 3) ? 12 : 0;
    return dib + DibHeaderSize(dib) + extra + DibPaletteSize(dib);
}

// As a side effect, a zero image-size field is filled with the computed pixel size. That size is
// then added to the offset of the pixels.
std::uint32_t DibSize(std::uint8_t* dib) {
    const std::uint32_t pixels = DibRowBytes(dib) * std::uint32_t(std::abs(DibHeight(dib)));
    if (IsInfo(dib) && Rd32(dib + 20) == 0) {
        Wr32(dib + 20, pixels);
    }
    const std::uint32_t image = IsInfo(dib) ? Rd32(dib + 20) : pixels;
    return std::uint32_t(FindDibBits(dib) - dib) + image;
}

PackedDib DibFromImage(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    QImage img = image;
    // Indexed and mono images keep their table. Any other format becomes 32-bit, and keeps alpha
    // only when the source has it.
    if (img.format() != QImage::Format_Indexed8 && img.format() != QImage::Format_Mono) {
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // A BMP that is not longer than a file header plus a 40-byte info header counts as a failure.
    if (!img.save(&buf, "BMP") || bytes.size() <= 14 + 40) {
        return {};
    }
    // Dropping the 14-byte file header leaves the packed DIB.
    PackedDib dib(bytes.begin() + 14, bytes.end());
    return dib;
}

QImage DibToImage(const PackedDib& dib) {
    if (dib.size() < 12) {
        return {};
    }
    QImage img;
    // A failed parse leaves img null, which the callers treat as failure.
    img.loadFromData(BmpFileOf(dib), "BMP");
    return img;
}

PackedDib ResampleDib(const PackedDib& dib, int width, int height) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const QImage src = DibToImage(dib);
    if (src.isNull()) {
        return {};
    }
    BusyCursor busy(true);
    // Nearest-pixel scaling to exactly the asked size, ignoring the aspect ratio.
    PackedDib out = DibFromImage(src.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    if (!out.empty()) {
        // Keep the source's resolution fields.
        std::memcpy(out.data() + 24, dib.data() + 24, 8);
    }
    return out;
}

bool CDibImage::LoadFile(const QString& path) {
    BusyCursor busy(true);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = f.read(14);
    // Only files that start with the "BM" signature are read.
    if (head.size() != 14 || head.at(0) != 'B' || head.at(1) != 'M') {
        return false;
    }
    // The file header's own size field is not trusted: the file's length counts.
    const qint64 rest = f.size() - 14;
    // At least a 40-byte header must follow the file header, and more than 2 GiB is refused.
    if (rest < 40 || rest > qint64(1) << 31) {
        return false;
    }
    const QByteArray body = f.read(rest);
    if (body.size() != rest) {
        return false;
    }
    PackedDib dib(body.begin(), body.end());
    std::uint8_t* d = dib.data();
    // Files must carry a 40-byte info header, which is stricter than what SetPackedDib takes.
    if (Rd32(d) != 40) {
        return false;
    }
    const int w = int(Rd32(d + 4));
    const int h = int(Rd32(d + 8));
    const int bits = Rd16(d + 14);
    const std::uint32_t compression = Rd32(d + 16);
    if (w <= 0 || h == 0 || h == INT32_MIN || w > kMaxSide || std::abs(h) > kMaxSide ||
        std::uint64_t(w) * std::uint64_t(std::abs(h)) > kMaxPixels || Rd16(d + 12) != 1) {
        return false;
    }
    // Only the standard depths are accepted.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return false;
    }
    if (compression > 3) {
        return false;
    }
    // An empty colour count is filled in before the limit check, so an indexed picture always
    // states its table size.
    if (Rd32(d + 32) == 0 && bits <= 8) {
        Wr32(d + 32, 1u << bits);
    }
    if (Rd32(d + 32) > (bits <= 8 ? (1u << bits) : 256u)) {
        return false;
    }
    // A zero image size is replaced by the plain pixel size, and a run-length file must then hold
    // that many bytes.
    if (Rd32(d + 20) == 0) {
        Wr32(d + 20, DibRowBytes(d) * std::uint32_t(std::abs(h)));
    }
    // Header, colour table and pixels must all lie inside the bytes read.
    const std::uint64_t offset = std::uint64_t(FindDibBits(d) - d);
    // Run-length pixels need their stated byte count; plain pixels need rows times row bytes.
    std::uint64_t need = (compression == 1 || compression == 2)
                             ? std::uint64_t(Rd32(d + 20))
                             : std::uint64_t(DibRowBytes(d)) * std::uint64_t(std::abs(h));
    if (offset + need > std::uint64_t(dib.size())) {
        return false;
    }
    // SetPackedDib checks the block again and normalises it.
    return SetPackedDib(dib.data(), dib.size());
}

bool CDibImage::SetPackedDib(const std::uint8_t* src, std::size_t size) {
    // The header size must be at least the core size and must fit inside the block.
    if (src == nullptr || size < 40 || Rd32(src) < 12 || Rd32(src) > size) {
        return false;
    }
    PackedDib dib(src, src + size);
    if (!NormaliseDib(&dib)) {
        return false;
    }
    if (IsInfo(dib.data())) {
        const std::int32_t xres = std::int32_t(Rd32(dib.data() + 24));
        const std::int32_t yres = std::int32_t(Rd32(dib.data() + 28));
        if (xres != yres) {
            // One zero or negative resolution would give a zero height or a division by zero.
            if (xres <= 0 || yres <= 0) {
                return false;
            }
            // The height is scaled by xres / yres so that the pixels become square. For example,
            // 100 rows at 200 by 100 give 200 rows. Both resolutions are then set to xres.
            const std::int64_t newHeight = std::int64_t(std::abs(DibHeight(dib.data()))) * xres / yres;
            if (newHeight <= 0 || newHeight > kMaxSide) {
                return false;
            }
            PackedDib square = ResampleDib(dib, DibWidth(dib.data()), int(newHeight));
            if (square.empty()) {
                return false;
            }
            Wr32(square.data() + 24, std::uint32_t(xres));
            Wr32(square.data() + 28, std::uint32_t(xres));
            dib = std::move(square);
        }
    }
    // The old block is kept until the new one has given an image. On failure it is put back and
    // rebuilt.
    PackedDib old = std::move(m_dib);
    m_dib = std::move(dib);
    if (!Rebuild()) {
        m_dib = std::move(old);
        Rebuild();
        return false;
    }
    return true;
}

bool CDibImage::CreateFromImage(const QImage& image) {
    PackedDib dib = DibFromImage(image);
    return !dib.empty() && SetPackedDib(dib.data(), dib.size());
}

bool CDibImage::Rebuild() {
    // m_image always mirrors m_dib; a null image means the block could not be read.
    m_image = DibToImage(m_dib);
    return !m_image.isNull();
}

bool CDibImage::Draw(QPainter& p, int x, int y) const {
    if (m_image.isNull()) {
        return false;
    }
    p.drawImage(x, y, m_image);
    return true;
}

bool CDibImage::StretchDraw(QPainter& p, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
    if (m_image.isNull()) {
        return false;
    }
    p.drawImage(QRect(x, y, w, h), m_image, QRect(sx, sy, sw, sh));
    return true;
}

int CDibImage::GetWidth() const {
    return m_dib.empty() ? 0 : DibWidth(m_dib.data());
}

int CDibImage::GetHeight() const {
    // Returns the height with its stored sign, which is negative for a top-down picture.
    return m_dib.empty() ? 0 : DibHeight(m_dib.data());
}

void CDibImage::Scale(double xFactor, double yFactor, bool useFreeImage, bool busyCursor) {
    if (m_dib.empty()) {
        return;
    }
    // Target sizes are truncated: a width of 101 times 0.5 gives 50. A result outside 1 to
    // kMaxSide leaves the picture unchanged.
    const int w = int(GetWidth() * xFactor);
    const int h = int(std::abs(GetHeight()) * yFactor);
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        return;
    }
    if (!useFreeImage) {
        PackedDib out = ResampleDib(m_dib, w, h);
        if (!out.empty()) {
            PackedDib old = std::move(m_dib);
            m_dib = std::move(out);
            if (!Rebuild()) {
                m_dib = std::move(old);
                Rebuild();
            }
        }
        return;
    }
    BusyCursor busy(busyCursor);
    static std::once_flag once;
    // FreeImage is set up once per process, on the first scale that uses it.
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
    QByteArray file = BmpFileOf(m_dib);
    // FreeImage reads the BMP held in file, which lives until the memory stream is closed at the
    // end of the method.
    FIMEMORY* mem = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(file.data()), DWORD(file.size()));
    if (mem == nullptr) {
        return;
    }
    FIBITMAP* src = nullptr;
    FIBITMAP* scaled = nullptr;
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(mem, 0);
    if (fif != FIF_UNKNOWN) {
        src = FreeImage_LoadFromMemory(fif, mem, 0);
    }
    if (src != nullptr && FreeImage_GetBPP(src) < 24) {
        // Debian's FreeImage crashes rescaling 4-bit pictures; true colour is safe for every depth.
        FIBITMAP* wide = FreeImage_ConvertTo32Bits(src);
        FreeImage_Unload(src);
        src = wide;
    }
    if (src != nullptr) {
        scaled = FreeImage_Rescale(src, w, h, FILTER_CATMULLROM);
    }
    if (scaled != nullptr) {
        const BITMAPINFOHEADER* info = FreeImage_GetInfoHeader(scaled);
        const unsigned colours = FreeImage_GetColorsUsed(scaled);
        const std::size_t pixels = std::size_t(FreeImage_GetPitch(scaled)) * FreeImage_GetHeight(scaled);
        // The new block is a 40-byte header, FreeImage's palette if there is one, and its
        // pitch-padded rows. Compression is set to 0, and the source's resolution fields are
        // copied back.
        PackedDib out(sizeof(BITMAPINFOHEADER) + colours * 4 + pixels);
        std::memcpy(out.data(), info, sizeof(BITMAPINFOHEADER));
        Wr32(out.data(), 40);
        Wr32(out.data() + 16, 0);
        Wr32(out.data() + 20, std::uint32_t(pixels));
        Wr32(out.data() + 32, colours);
        if (colours > 0) {
            std::memcpy(out.data() + 40, FreeImage_GetPalette(scaled), colours * 4);
        }
        std::memcpy(out.data() + 40 + colours * 4, FreeImage_GetBits(scaled), pixels);
        std::memcpy(out.data() + 24, m_dib.data() + 24, 8);
        PackedDib old = std::move(m_dib);
        m_dib = std::move(out);
        if (!Rebuild()) {
            m_dib = std::move(old);
            Rebuild();
        }
    }
    // Both bitmaps and the memory stream are released on every path that gets past opening the
    // stream.
    if (scaled != nullptr) {
        FreeImage_Unload(scaled);
    }
    if (src != nullptr) {
        FreeImage_Unload(src);
    }
    FreeImage_CloseMemory(mem);
}
