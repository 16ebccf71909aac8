/*
 * Checks CDibImage's BMP loading, aspect correction and scaling, plus the free DIB header helpers,
 * against bitmaps built byte by byte. Bmp describes one file through a few header fields, and
 * Bytes lays them out. DibFixture writes each Bmp to a fresh file in a temporary directory, so
 * LoadFile reads real files. The table test changes one field per case to show which header faults
 * are refused and which are tolerated.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "TestMain.h"
#include "app/controls/DibImage.h"

namespace {
// Stores v little-endian, lowest byte first, starting at offset at; the array must already be long
// enough.
void Put32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = char(v >> (8 * i));
    }
}
void Put16(QByteArray& b, int at, quint16 v) {
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}

// The defaults give a valid 4 by 4, 24-bit file with a 40-byte info header; each test changes only
// the field it probes.
struct Bmp {
    int width = 4, height = 4, bits = 24, xres = 2835, yres = 2835, headerSize = 40;
    quint32 fileSizeField = 0;  // 0: correct
    int dropBytes = 0;
    QByteArray Bytes() const {
        // Rows are padded to whole 4-byte words: 24 bits times 4 pixels is 96 bits, exactly three
        // words, so 12 bytes.
        const int row = ((bits * width + 31) / 32) * 4;
        // Only formats of up to 8 bits carry a palette, with 1 << bits entries of four bytes each.
        const int colours = bits <= 8 ? (1 << bits) : 0;
        // The pixel area, and any header bytes not set below, are filled with 0x40; a negative
        // height is sized by its magnitude.
        QByteArray b(14 + headerSize + colours * 4 + row * std::abs(height), '\x40');
        b[0] = 'B';
        b[1] = 'M';
        // A nonzero fileSizeField replaces the true size so that a wrong size field can be tested.
        Put32(b, 2, fileSizeField != 0 ? fileSizeField : quint32(b.size()));
        Put32(b, 6, 0);
        // Pixel data starts right after the file header, the info header and the palette.
        Put32(b, 10, quint32(14 + headerSize + colours * 4));
        Put32(b, 14, quint32(headerSize));
        Put32(b, 18, quint32(width));
        Put32(b, 22, quint32(height));
        Put16(b, 26, 1);
        Put16(b, 28, quint16(bits));
        Put32(b, 30, 0);
        Put32(b, 34, 0);
        Put32(b, 38, quint32(xres));
        Put32(b, 42, quint32(yres));
        Put32(b, 46, 0);
        Put32(b, 50, 0);
        // Cuts bytes off the end after the header fields are written, giving a file that is short
        // of pixel data.
        b.chop(dropBytes);
        return b;
    }
};

struct DibFixture : ::testing::Test {
    void SetUp() override { EnsureApp(); }
    QString Write(const Bmp& bmp) {
        // The counter gives each written bitmap its own file name within the directory.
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
    Bmp huge;
    huge.width = 100000;
    huge.height = 1;
    Bmp zeroWidth;
    zeroWidth.width = 0;
    Bmp paletted;
    paletted.bits = 8;
    Bmp badBits;
    badBits.bits = 7;
    // Expected results: a wrong file-size field is ignored. Missing pixel bytes, a 108-byte
    // header, a width of 0 or 100000 and 7 bits per pixel are refused. Resolutions must be either
    // both set or both zero.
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
    CDibImage none;
    EXPECT_FALSE(none.LoadFile(dir.filePath("missing.bmp")));
}

TEST_F(DibFixture, NonSquarePixelsAreStretched) {
    Bmp bmp;
    bmp.width = 10;
    bmp.height = 10;
    bmp.xres = 2835;
    // The vertical resolution is about half the horizontal one, so the loaded image is stretched
    // to 20 rows while keeping 10 columns.
    bmp.yres = 1417;
    CDibImage img;
    ASSERT_TRUE(img.LoadFile(Write(bmp)));
    EXPECT_EQ(img.GetWidth(), 10);
    EXPECT_EQ(img.GetHeight(), 20);
}

TEST_F(DibFixture, ScaleHalvesBothWays) {
    Bmp bmp;
    bmp.width = 9;
    bmp.height = 7;
    for (bool freeImage : {true, false}) {
        CDibImage img;
        ASSERT_TRUE(img.LoadFile(Write(bmp)));
        // Halving rounds down, 9 to 4 and 7 to 3, whether or not freeImage is set; the height is
        // compared by its magnitude.
        img.Scale(0.5, 0.5, freeImage);
        EXPECT_EQ(img.GetWidth(), 4) << freeImage;
        EXPECT_EQ(std::abs(img.GetHeight()), 3) << freeImage;
        EXPECT_FALSE(img.GetImage().isNull());
    }
}

TEST(DibFunctions, SizesFromHeader) {
    // Dropping the 14-byte file header leaves the pointer at the info header, which is where the
    // Dib helpers expect it.
    QByteArray b = Bmp{}.Bytes().mid(14);
    auto* d = reinterpret_cast<std::uint8_t*>(b.data());
    EXPECT_EQ(DibRowBytes(d), 12u);
    EXPECT_EQ(DibNumColors(d), 0);
    // 40 header bytes plus 4 rows of 12 bytes each.
    EXPECT_EQ(DibSize(d), 40u + 48u);
    Bmp p;
    p.bits = 4;
    QByteArray pb = p.Bytes().mid(14);
    auto* pd = reinterpret_cast<std::uint8_t*>(pb.data());
    EXPECT_EQ(DibNumColors(pd), 16);
    EXPECT_EQ(DibPaletteSize(pd), 64);
    // With 4 bits, 16 palette entries of 4 bytes put the pixel bits 64 bytes after the 40-byte
    // header.
    EXPECT_EQ(FindDibBits(pd) - pd, 40 + 64);
}
