/*
 * Builds bitmap files byte by byte, writes them into a temporary directory and checks what
 * CDibImage does with them: which headers it loads or refuses, how it sizes, rescales and draws
 * the result, and what the DIB header helpers compute. Bmp makes a small uncompressed picture in
 * which one case changes a single field. MakeBmp writes exact colour tables and pixel bytes,
 * including run-length data, so single pixel colours can be checked after drawing.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <vector>

#include "TestMain.h"
#include "core/controls/DibImage.h"

namespace {
// Writes v little-endian: byte i gets bits 8i to 8i+7, so Put32(b, 2, 102) stores 102, 0, 0, 0 at
// offsets 2 to 5.
void Put32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = char(v >> (8 * i));
    }
}
void Put16(QByteArray& b, int at, quint16 v) {
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}

// The defaults give a valid 4x4, 24-bit picture with the same resolution on both axes; each other
// field spoils one part of the file.
struct Bmp {
    int width = 4, height = 4, bits = 24, xres = 2835, yres = 2835, headerSize = 40;
    quint32 fileSizeField = 0;  // 0: correct
    int dropBytes = 0;
    QByteArray Bytes() const {
        // Rows are padded to a multiple of 4 bytes: 24 bits × 4 pixels = 96 bits, (96 + 31) / 32 =
        // 3 words, so 12 bytes.
        const int row = ((bits * width + 31) / 32) * 4;
        // Only depths up to 8 bits get a colour table, e.g. 8 bits gives 256 entries of 4 bytes.
        const int colours = bits <= 8 ? (1 << bits) : 0;
        // The default file is 14 + 40 + 0 + 12 × 4 = 102 bytes; every table and pixel byte is
        // 0x40, so none is left undefined.
        QByteArray b(14 + headerSize + colours * 4 + row * std::abs(height), '\x40');
        b[0] = 'B';
        b[1] = 'M';
        // A non-zero fileSizeField is written instead of the real length.
        Put32(b, 2, fileSizeField != 0 ? fileSizeField : quint32(b.size()));
        Put32(b, 6, 0);
        // The pixel offset lies past the header and the colour table, so a larger headerSize moves
        // it too.
        Put32(b, 10, quint32(14 + headerSize + colours * 4));
        Put32(b, 14, quint32(headerSize));
        Put32(b, 18, quint32(width));
        Put32(b, 22, quint32(height));
        Put16(b, 26, 1);
        Put16(b, 28, quint16(bits));
        // Compression, image size, colours used and important colours are all left 0.
        Put32(b, 30, 0);
        Put32(b, 34, 0);
        Put32(b, 38, quint32(xres));
        Put32(b, 42, quint32(yres));
        Put32(b, 46, 0);
        Put32(b, 50, 0);
        // Cutting bytes from the end shortens the pixel data while the header still promises the
        // full size.
        b.chop(dropBytes);
        return b;
    }
};

// Each Write makes a new file, t0.bmp, t1.bmp and so on, because n only grows;
// DepthsAndRunLengthTable uses the same counter for its own names.
struct DibFixture : ::testing::Test {
    void SetUp() override { EnsureApp(); }
    QString Write(const Bmp& bmp) {
        const QString path = dir.filePath(QString("t%1.bmp").arg(n++));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bmp.Bytes());
        return path;
    }
    QTemporaryDir dir;
    int n = 0;
};
}  // namespace

// LoadFile's result and IsValid must agree in every case, and a file that was refused must also
// leave the object invalid.
TEST_F(DibFixture, LoadsOrRefusesByHeader) {
    struct Case {
        const char* what;
        Bmp bmp;
        bool loads;
    };
    Bmp wrongSize;
    wrongSize.fileSizeField = 9;
    Bmp truncated;
    truncated.dropBytes = 5;
    Bmp v4;
    v4.headerSize = 108;
    Bmp zeroRes;
    zeroRes.yres = 0;
    Bmp bothZero;
    bothZero.xres = bothZero.yres = 0;
    // 100000 × 24 bits makes rows of ((2400000 + 31) / 32) × 4 = 300000 bytes. The file holds
    // every byte, yet the picture is still expected to be refused.
    Bmp huge;
    huge.width = 100000;
    huge.height = 1;
    Bmp zeroWidth;
    zeroWidth.width = 0;
    Bmp paletted;
    paletted.bits = 8;
    Bmp badBits;
    badBits.bits = 7;
    const Case cases[] = {
        {"plain", Bmp{}, true},
        {"wrong size field", wrongSize, true},
        {"truncated pixels", truncated, false},
        {"V4 header", v4, false},
        {"one zero resolution", zeroRes, false},
        {"no resolution", bothZero, true},
        {"absurd width", huge, false},
        {"zero width", zeroWidth, false},
        {"8-bit", paletted, true},
        {"7-bit", badBits, false},
    };
    for (const auto& c : cases) {
        CDibImage img;
        EXPECT_EQ(img.LoadFile(Write(c.bmp)), c.loads) << c.what;
        EXPECT_EQ(img.IsValid(), c.loads) << c.what;
    }
    // A path that does not exist gives false.
    CDibImage none;
    EXPECT_FALSE(none.LoadFile(dir.filePath("missing.bmp")));
}

// With yres half of xres, each stored row is expected to count twice: 10 rows are reported as 20
// while the width stays 10.
TEST_F(DibFixture, NonSquarePixelsAreStretched) {
    Bmp bmp;
    bmp.width = 10;
    bmp.height = 10;
    bmp.xres = 2835;
    bmp.yres = 1417;
    CDibImage img;
    ASSERT_TRUE(img.LoadFile(Write(bmp)));
    EXPECT_EQ(img.GetWidth(), 10);
    EXPECT_EQ(img.GetHeight(), 20);
}

// 9 × 0.5 and 7 × 0.5 are expected to round down to 4 and 3 whichever way freeImage is set. The
// height is compared as an absolute value because GetHeight may be negative.
TEST_F(DibFixture, ScaleHalvesBothWays) {
    Bmp bmp;
    bmp.width = 9;
    bmp.height = 7;
    for (bool freeImage : {true, false}) {
        CDibImage img;
        ASSERT_TRUE(img.LoadFile(Write(bmp)));
        img.Scale(0.5, 0.5, freeImage);
        EXPECT_EQ(img.GetWidth(), 4) << freeImage;
        EXPECT_EQ(std::abs(img.GetHeight()), 3) << freeImage;
        EXPECT_FALSE(img.GetImage().isNull());
    }
}

// The helpers take the DIB after the 14-byte file header. The default gives 12-byte rows, no
// colours and 40 + 12 × 4 = 88 bytes; at 4 bits the table has 16 colours, 64 bytes, and the bits
// start at 40 + 64.
TEST(DibFunctions, SizesFromHeader) {
    QByteArray b = Bmp{}.Bytes().mid(14);
    auto* d = reinterpret_cast<std::uint8_t*>(b.data());
    EXPECT_EQ(DibRowBytes(d), 12u);
    EXPECT_EQ(DibNumColors(d), 0);
    EXPECT_EQ(DibSize(d), 40u + 48u);
    Bmp p;
    p.bits = 4;
    QByteArray pb = p.Bytes().mid(14);
    auto* pd = reinterpret_cast<std::uint8_t*>(pb.data());
    EXPECT_EQ(DibNumColors(pd), 16);
    EXPECT_EQ(DibPaletteSize(pd), 64);
    EXPECT_EQ(FindDibBits(pd) - pd, 40 + 64);
}

namespace {
// A BMP file of any depth and compression, with the colour table and pixel bytes given as they
// are to be stored.
QByteArray MakeBmp(int bits, int width, int height, const std::vector<QRgb>& table, const QByteArray& pixels,
                   quint32 compression = 0, qint64 sizeImage = -1) {
    // The 54 header bytes start zeroed, so the reserved fields and anything not written stay 0.
    QByteArray b(14 + 40, '\0');
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, quint32(14 + 40 + table.size() * 4));
    Put32(b, 14, 40);
    Put32(b, 18, quint32(width));
    Put32(b, 22, quint32(height));
    Put16(b, 26, 1);
    Put16(b, 28, quint16(bits));
    Put32(b, 30, compression);
    // A sizeImage of -1 stands for the real pixel length; the empty run-length cases pass 0
    // explicitly.
    Put32(b, 34, quint32(sizeImage < 0 ? pixels.size() : sizeImage));
    Put32(b, 38, 2835);
    Put32(b, 42, 2835);
    Put32(b, 46, quint32(table.size()));
    for (QRgb c : table) {
        // Table entries are stored as blue, green, red and a zero byte.
        const char entry[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
        b.append(entry, 4);
    }
    b.append(pixels);
    // The file size is written last, once the table and the pixels are appended.
    Put32(b, 2, quint32(b.size()));
    return b;
}
QByteArray Bytes(std::initializer_list<int> v) {
    QByteArray b;
    for (int x : v) {
        b.append(char(x));
    }
    return b;
}
// The canvas is filled with magenta first, so a pixel that no draw touches keeps a colour no case
// expects. Draw and StretchDraw over the same area must both return true.
QImage Drawn(const CDibImage& img) {
    QImage canvas(img.GetWidth(), std::abs(img.GetHeight()), QImage::Format_ARGB32);
    canvas.fill(Qt::magenta);
    QPainter p(&canvas);
    EXPECT_TRUE(img.Draw(p, 0, 0));
    EXPECT_TRUE(img.StretchDraw(p, 0, 0, canvas.width(), canvas.height(), 0, 0, img.GetWidth(),
                                std::abs(img.GetHeight())));
    return canvas;
}
}  // namespace

// Small pictures of every depth, and run-length ones that are complete, cut short, empty or
// hostile: each loads, draws and rescales (both ways) with every pixel defined, or is refused.
// Pixel colours are checked where the file fixes them (rows are stored bottom-up).
TEST_F(DibFixture, DepthsAndRunLengthTable) {
    // Entries 0 to 3 of both tables are base, red, green and blue; the rest are padded with
    // (1,1,1).
    const QRgb base = qRgb(10, 20, 30), red = qRgb(255, 0, 0), green = qRgb(0, 255, 0),
               blue = qRgb(0, 0, 255);
    std::vector<QRgb> table16 = {base, red, green, blue};
    table16.resize(16, qRgb(1, 1, 1));
    std::vector<QRgb> table256 = table16;
    table256.resize(256, qRgb(1, 1, 1));
    struct Case {
        const char* what;
        QByteArray file;
        bool loads;
        std::vector<std::pair<QPoint, QRgb>> pixels;  // top-down co-ordinates
    };
    // Rows are stored bottom-up, so file row 0 is y = h-1. In "RLE8 complete", 4,1 paints four red
    // pixels and 0,0 ends the line; 0,3 is a literal of 2,3,2 with one pad byte; 1,1 adds one red
    // pixel and 0,1 ends the picture, giving the top row green, blue, green, red. In "RLE4
    // complete", 5,0x12 alternates indices 1,2,1,2,1. Pixels the data never reaches are expected
    // to show index 0, base. Indices past a two-colour table are expected to draw black.
    const Case cases[] = {
        {"1 bit",
         MakeBmp(1, 8, 2, {base, red}, Bytes({0xF0, 0, 0, 0, 0x0F, 0, 0, 0})),
         true,
         {{{0, 1}, red}, {{7, 1}, base}, {{0, 0}, base}, {{7, 0}, red}}},
        {"4 bits",
         MakeBmp(4, 5, 2, table16, Bytes({0x12, 0x30, 0x10, 0, 0x33, 0x33, 0x30, 0})),
         true,
         {{{0, 1}, red}, {{1, 1}, green}, {{2, 1}, blue}, {{0, 0}, blue}}},
        {"8 bits", MakeBmp(8, 3, 1, table256, Bytes({1, 2, 3, 0})), true, {{{2, 0}, blue}}},
        {"8 bits, values past a two-colour table",
         MakeBmp(8, 3, 1, {base, red}, Bytes({1, 200, 255, 0})),
         true,
         {{{0, 0}, red}, {{1, 0}, qRgb(0, 0, 0)}, {{2, 0}, qRgb(0, 0, 0)}}},
        {"24 bits",
         MakeBmp(24, 2, 1, {}, Bytes({255, 0, 0, 0, 0, 255, 0, 0})),
         true,
         {{{0, 0}, blue}, {{1, 0}, red}}},
        {"32 bits",
         MakeBmp(32, 1, 2, {}, Bytes({0, 255, 0, 0, 255, 0, 0, 0})),
         true,
         {{{0, 1}, green}, {{0, 0}, blue}}},
        {"RLE8 complete",
         MakeBmp(8, 4, 2, table256, Bytes({4, 1, 0, 0, 0, 3, 2, 3, 2, 0, 1, 1, 0, 1}), 1),
         true,
         {{{0, 1}, red}, {{3, 1}, red}, {{0, 0}, green}, {{1, 0}, blue}, {{3, 0}, red}}},
        {"RLE8 short",
         MakeBmp(8, 4, 3, table256, Bytes({4, 1}), 1),
         true,
         {{{0, 2}, red}, {{0, 1}, base}, {{3, 0}, base}}},
        {"RLE8 empty", MakeBmp(8, 4, 3, table256, QByteArray(), 1, 0), false, {}},
        {"RLE8 hostile delta and literal",
         MakeBmp(8, 4, 2, table256, Bytes({0, 2, 250, 250, 0, 200, 1, 2}), 1),
         true,
         {{{0, 1}, base}}},
        {"RLE4 complete",
         MakeBmp(4, 5, 2, table16, Bytes({5, 0x12, 0, 0, 0, 3, 0x32, 0x10, 2, 0x33, 0, 1}), 2),
         true,
         {{{0, 1}, red}, {{1, 1}, green}, {{4, 1}, red}, {{0, 0}, blue}, {{2, 0}, red}, {{4, 0}, blue}}},
        {"RLE4 short",
         MakeBmp(4, 5, 2, table16, Bytes({3, 0x12}), 2),
         true,
         {{{2, 1}, red}, {{3, 1}, base}, {{0, 0}, base}}},
        {"RLE4 empty", MakeBmp(4, 5, 2, table16, QByteArray(), 2, 0), false, {}},
        {"RLE4 on an 8-bit picture", MakeBmp(8, 2, 1, table256, Bytes({2, 1, 0, 1}), 2), false, {}},
        {"RLE8 top-down", MakeBmp(8, 2, -1, table256, Bytes({2, 1, 0, 1}), 1), false, {}},
    };
    for (const auto& c : cases) {
        QFile f(dir.filePath(QString("case%1.bmp").arg(n++)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.file);
        f.close();
        CDibImage img;
        ASSERT_EQ(img.LoadFile(f.fileName()), c.loads) << c.what;
        if (!c.loads) {
            EXPECT_FALSE(img.IsValid()) << c.what;
            continue;
        }
        const QImage drawn = Drawn(img);
        for (const auto& [at, colour] : c.pixels) {
            // Only the RGB bits are compared; the alpha byte is masked off.
            EXPECT_EQ(drawn.pixel(at) & 0xFFFFFF, colour & 0xFFFFFF)
                << c.what << " at " << at.x() << "," << at.y();
        }
        // Each pass loads the file again, then scales it 3× wide and 2× high: the reported size
        // and the drawn canvas must both be exactly w × 3 by h × 2.
        for (bool freeImage : {true, false}) {
            CDibImage scaled;
            ASSERT_TRUE(scaled.LoadFile(f.fileName())) << c.what;
            const int w = img.GetWidth(), h = std::abs(img.GetHeight());
            scaled.Scale(3.0, 2.0, freeImage);
            EXPECT_EQ(scaled.GetWidth(), w * 3) << c.what << " freeimage " << freeImage;
            EXPECT_EQ(std::abs(scaled.GetHeight()), h * 2) << c.what << " freeimage " << freeImage;
            const QImage big = Drawn(scaled);
            EXPECT_EQ(big.size(), QSize(w * 3, h * 2)) << c.what;
        }
    }
}
