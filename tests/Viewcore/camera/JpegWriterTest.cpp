/*
 * Checks the two JPEG writers by decoding what they write. SaveJPG takes bottom-up BGR pixels and
 * SaveJPGFromYUV420 takes I420 planes. Both must give upright red-over-blue pictures at several
 * sizes, odd ones included. The YUV writer must stretch limited-range luma to full range, and both
 * must return -1 for a path they cannot open. SaveJPG must also return -1 for a pixel size of 2.
 * Each test writes into its own per-process temporary folder, which is removed afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "JpegTestUtil.h"
#include "record/JpegWriter.h"

namespace {

namespace fs = std::filesystem;

class JpegTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ztx_jpeg_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string File(const std::string& name) { return (dir / name).string(); }
    fs::path dir;
};

// Top half red, bottom half blue, stored bottom-up.
std::vector<unsigned char> RedOverBlueBgr(int w, int h) {
    std::vector<unsigned char> bgr(static_cast<size_t>(w) * h * 3);
    for (int memRow = 0; memRow < h; ++memRow) {
        // memRow 0 is the picture's bottom row, so the display row is h-1-memRow; for h=18,
        // memRows 9 to 17 are display rows 8 to 0 and are red.
        const bool top = (h - 1 - memRow) < h / 2;
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &bgr[(static_cast<size_t>(memRow) * w + x) * 3];
            p[0] = top ? 0 : 255;  // B
            p[1] = 0;
            p[2] = top ? 255 : 0;  // R
        }
    }
    return bgr;
}

// The same picture as limited-range I420 planes (BT.601 red 81/90/240, blue 41/240/110).
std::vector<unsigned char> RedOverBlueYuv(int w, int h) {
    const int cw = w / 2, ch = h / 2;
    // A Y plane of w*h bytes, then U and V planes of (w/2)*(h/2) bytes each; for 34x18 that is 612
    // + 2*153 = 918 bytes.
    std::vector<unsigned char> yuv(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
    unsigned char* y = yuv.data();
    unsigned char* u = y + static_cast<size_t>(w) * h;
    unsigned char* v = u + static_cast<size_t>(cw) * ch;
    for (int r = 0; r < h; ++r) {
        // Unlike the BGR buffer, luma rows here run top-down, so the first h/2 rows carry red's Y.
        std::memset(y + static_cast<size_t>(r) * w, r < h / 2 ? 81 : 41, w);
    }
    for (int r = 0; r < ch; ++r) {
        // For 34x18, ch is 9 and chroma rows 4 to 8 take blue, so colours can blend near the
        // border; the checks sample away from it.
        const bool top = r < ch / 2;
        std::memset(u + static_cast<size_t>(r) * cw, top ? 90 : 240, cw);
        std::memset(v + static_cast<size_t>(r) * cw, top ? 240 : 110, cw);
    }
    return yuv;
}

void ExpectUprightRedOverBlue(const std::string& path, int w, int h) {
    int dw = 0, dh = 0;
    const auto rgb = DecodeJpeg(path, &dw, &dh);
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    // Samples the middle column an eighth of the height in from the top and from the bottom, clear
    // of the blurred border; for 34x18 those are rows 2 and 15.
    const unsigned char* top = &rgb[(static_cast<size_t>(h / 8) * w + w / 2) * 3];
    const unsigned char* bottom = &rgb[(static_cast<size_t>(h - 1 - h / 8) * w + w / 2) * 3];
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_GT(bottom[2], 200);
    EXPECT_LT(bottom[0], 60);
}

TEST_F(JpegTest, BothWritersGiveUprightPicturesOfOddSizes) {
    const std::pair<int, int> sizes[] = {{640, 480}, {642, 362}, {34, 18}, {1920, 1080}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const auto bgr = RedOverBlueBgr(w, h);
        ASSERT_EQ(SaveJPG(File("bgr.jpg").c_str(), bgr.data(), w, h, 3), 0);
        ExpectUprightRedOverBlue(File("bgr.jpg"), w, h);
        const auto yuv = RedOverBlueYuv(w, h);
        const int bytes = SaveJPGFromYUV420(yuv.data(), File("yuv.jpg").c_str(), w, h);
        ASSERT_GT(bytes, 0);
        // The YUV writer returns the number of bytes it wrote, which must match the file's size on
        // disk.
        EXPECT_EQ(static_cast<uintmax_t>(bytes), fs::file_size(File("yuv.jpg")));
        ExpectUprightRedOverBlue(File("yuv.jpg"), w, h);
    }
}

TEST_F(JpegTest, LimitedRangeIsExpanded) {
    const int w = 32, h = 32;
    struct Case {
        unsigned char y;
        int lo, hi;
    } cases[] = {{16, 0, 3}, {235, 252, 255}, {126, 126, 130}};
    for (const auto& c : cases) {
        // w*h*3/2 covers the Y plane plus both quarter-size chroma planes; every byte starts at
        // 128, then the luma plane is overwritten.
        std::vector<unsigned char> yuv(w * h * 3 / 2, 128);
        std::memset(yuv.data(), c.y, w * h);
        ASSERT_GT(SaveJPGFromYUV420(yuv.data(), File("g.jpg").c_str(), w, h), 0);
        int dw = 0, dh = 0;
        const auto rgb = DecodeJpeg(File("g.jpg"), &dw, &dh);
        ASSERT_FALSE(rgb.empty());
        EXPECT_GE(rgb[0], c.lo) << int(c.y);
        EXPECT_LE(rgb[0], c.hi) << int(c.y);
    }
}

TEST_F(JpegTest, UnwritableFileFailsCleanly) {
    const auto bgr = RedOverBlueBgr(16, 16);
    const auto yuv = RedOverBlueYuv(16, 16);
    const std::string bad = File("missing/x.jpg");
    // The folder in this path does not exist, so the file cannot be opened and both writers must
    // return -1.
    EXPECT_EQ(SaveJPG(bad.c_str(), bgr.data(), 16, 16, 3), -1);
    EXPECT_EQ(SaveJPGFromYUV420(yuv.data(), bad.c_str(), 16, 16), -1);
    // The same pixels with a pixel size of 2 must also give -1.
    EXPECT_EQ(SaveJPG(File("y.jpg").c_str(), bgr.data(), 16, 16, 2), -1);
}

}  // namespace
