/*
 * Tests the step that turns a decoded planar picture into what a session receives. MakePicture
 * fills an AVFrame with the four quadrant colours. A CFrameOutput converts the frame and hands it
 * on through ctx.pSession, either as a byte buffer to DoVideoBuffer or as a CVideoFrame to
 * DoVideoFrame. The tests check that row edges survive odd sizes, that size changes reach the
 * context, and that 4:2:0 planes pass on uncopied. They also check that CVideoFrame scales and
 * crops to RGB, and that shared pictures outlive the output. Every BGR kernel must match libyuv
 * byte for byte.
 */
#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>

#include <memory>
#include <random>
#include <vector>

#include "fixtures/TestPattern.h"
#include "media/FFMpegContext.h"
#include "media/FrameOutput.h"
#include "media/VideoFrame.h"
#include "media/YuvToBgr.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;

namespace {
// Keeps a copy of each delivered buffer. `ctx` must be set before Deliver, because the copy length
// depends on the context's output layout.
class Capture : public CVideoSession {
public:
    int DoVideoBuffer(unsigned char* data, int width, int height) override {
        const bool yuv = ctx->bYuvOutput != 0;
        // The I420 size rounds odd sides down in chroma. For example, 641x41 gives 26281 +
        // 2*320*20 = 39081 bytes, against 641*41*3 = 78843 for BGR.
        const size_t size =
            yuv ? static_cast<size_t>(width) * height + 2 * static_cast<size_t>(width / 2) * (height / 2)
                : static_cast<size_t>(width) * height * 3;
        last.assign(data, data + size);
        w = width;
        h = height;
        return 0;
    }
    FFMpegContext* ctx = nullptr;
    std::vector<uint8_t> last;
    int w = 0;
    int h = 0;
};

// The right and bottom halves start at w/2 and h/2. For w = 641, w/2 is 320, so column 320 already
// counts as right.
Quadrant QuadrantAt(int x, int y, int w, int h) {
    const bool right = x >= w / 2;
    const bool bottom = y >= h / 2;
    return bottom ? (right ? Quadrant::kBottomRight : Quadrant::kBottomLeft)
                  : (right ? Quadrant::kTopRight : Quadrant::kTopLeft);
}

// A picture of the four quadrants in the given planar format (4:2:0 or 4:2:2).
AVFrame* MakePicture(int w, int h, AVPixelFormat fmt) {
    AVFrame* f = av_frame_alloc();
    f->format = fmt;
    f->width = w;
    f->height = h;
    // With alignment 0 the buffer's rows may be padded, which is why every write below indexes by
    // linesize and not by width.
    av_frame_get_buffer(f, 0);
    // Chroma rows per luma row: every row for 4:2:2, every second row for 4:2:0.
    const int cv = fmt == AV_PIX_FMT_YUV422P ? 1 : 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(QuadrantYuv(QuadrantAt(x, y, w, h)).y);
        }
    }
    // Rows and columns round up. For example, 641x41 in 4:2:0 gives 21 chroma rows of 321 samples.
    for (int y = 0; y < (h + cv - 1) / cv; ++y) {
        for (int x = 0; x < (w + 1) / 2; ++x) {
            // Each chroma sample takes the colour of the top-left luma pixel of the block it
            // covers.
            const Yuv c = QuadrantYuv(QuadrantAt(x * 2, y * cv, w, h));
            f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(c.u);
            f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(c.v);
        }
    }
    return f;
}

struct OutCase {
    int width;
    int height;
    AVPixelFormat format;
    bool yuv;
};

class FrameOutputLayout : public ::testing::TestWithParam<OutCase> {};

TEST_P(FrameOutputLayout, EveryRowKeepsItsEdges) {
    const OutCase& c = GetParam();
    FFMpegContext ctx;
    Capture session;
    // The two objects point at each other: Capture reads the layout from ctx, and the output
    // delivers through ctx.pSession.
    session.ctx = &ctx;
    ctx.pSession = &session;
    ctx.bYuvOutput = c.yuv ? 1 : 0;
    ctx.nWidth = c.width;
    ctx.nHeight = c.height;
    AVFrame* f = MakePicture(c.width, c.height, c.format);
    {
        // The output lives in this block, so it is destroyed before the frame is freed and before
        // any pixel is checked.
        CFrameOutput out(&ctx, SWS_BILINEAR);
        // The same frame is converted and delivered twice.
        for (int i = 0; i < 2; ++i) {  // the second pass reuses the buffers
            ASSERT_TRUE(out.Convert(f, "%d %d %d %d"));
            out.Deliver();
        }
    }
    av_frame_free(&f);
    ASSERT_EQ(c.width, session.w);
    ASSERT_EQ(c.height, session.h);
    // Leftmost and rightmost pixel of every row, away from the quadrant borders: a scaler that
    // writes past a row end spoils the next row's edge.
    const int cw = c.width / 2;
    for (int y = 0; y < c.height; ++y) {
        // (An odd height's last row has no chroma row in the w/2 x h/2 layout.)
        if (std::abs(y - c.height / 2) <= 2 || (c.yuv && y / 2 >= c.height / 2)) {
            continue;
        }
        for (int x : {0, c.width - 1}) {
            const Quadrant q = QuadrantAt(x, y, c.width, c.height);
            if (c.yuv) {
                // With 641 wide, x = 640 is read at 639, inside the last chroma pair that exists.
                // With 642 wide, 2*cw-1 is 641, the same as x.
                const int ex = x == 0 ? 0 : 2 * cw - 1;  // the chroma column that exists
                const Yuv px = PixelFromI420(session.last.data(), c.width, c.height, ex, y);
                // I420 edges must be within 3 of the pattern, BGR edges within 8.
                ASSERT_TRUE(Near(px, QuadrantYuv(q), 3))
                    << "row " << y << " x " << x << ": " << px.y << "," << px.u << "," << px.v;
            } else {
                const Rgb px = PixelFromBottomUpBgr(session.last.data(), c.width, c.height, x, y);
                ASSERT_TRUE(Near(px, QuadrantRgb(q), 8))
                    << "row " << y << " x " << x << ": " << px.r << "," << px.g << "," << px.b;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FrameOutputLayout,
    ::testing::Values(
        OutCase{642, 362, AV_PIX_FMT_YUV420P, false}, OutCase{642, 362, AV_PIX_FMT_YUV420P, true},
        OutCase{650, 40, AV_PIX_FMT_YUV420P, false}, OutCase{641, 41, AV_PIX_FMT_YUV420P, true},
        OutCase{641, 41, AV_PIX_FMT_YUV420P, false}, OutCase{1920, 32, AV_PIX_FMT_YUV420P, false},
        OutCase{1920, 32, AV_PIX_FMT_YUV420P, true}, OutCase{642, 362, AV_PIX_FMT_YUV422P, true},
        OutCase{650, 40, AV_PIX_FMT_YUV422P, true}, OutCase{640, 48, AV_PIX_FMT_YUV422P, false}),
    [](const auto& info) {
        // Case names read, for example, "641x41From420I420" or "640x48From422Bgr".
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
               (info.param.format == AV_PIX_FMT_YUV422P ? "From422" : "From420") +
               (info.param.yuv ? "I420" : "Bgr");
    });

// The context starts at 320x240, but pictures arrive at 320x160, 642x321 and 160x80. After each
// one the context holds the picture's size. The buffer has 3 bytes per pixel, e.g. 642*321*3 =
// 618246.
TEST(FrameOutputSize, SizeChangeIsFollowed) {
    FFMpegContext ctx;
    Capture session;
    session.ctx = &ctx;
    ctx.pSession = &session;
    ctx.nWidth = 320;
    ctx.nHeight = 240;
    CFrameOutput out(&ctx, SWS_BILINEAR);
    for (int w : {320, 642, 160}) {
        AVFrame* f = MakePicture(w, w / 2, AV_PIX_FMT_YUV420P);
        ASSERT_TRUE(out.Convert(f, "Reinit video Resolution from %d*%d to %d*%d"));
        out.Deliver();
        av_frame_free(&f);
        EXPECT_EQ(w, ctx.nWidth.load());
        EXPECT_EQ(w / 2, ctx.nHeight.load());
        EXPECT_EQ(static_cast<size_t>(w) * (w / 2) * 3, session.last.size());
    }
}

// A consumer of the picture gets the decoder's planes themselves: nothing is copied for it.
class PlaneTaker : public CVideoSession {
public:
    // Only the plane pointers are recorded, so the test can compare their addresses with the
    // frame's own.
    int DoVideoFrame(CVideoFrame& frame) override {
        for (int i = 0; i < 3; ++i) {
            planes[i] = frame.Planes()[i];
        }
        return 0;
    }
    const uint8_t* planes[3] = {};
};

// For 4:2:0 input with YUV output, the delivered planes must be the very addresses in f->data.
TEST(FrameOutputPlanes, PlanarPicturesGoOverWithoutACopy) {
    FFMpegContext ctx;
    PlaneTaker session;
    ctx.pSession = &session;
    ctx.bYuvOutput = 1;
    AVFrame* f = MakePicture(642, 362, AV_PIX_FMT_YUV420P);
    CFrameOutput out(&ctx, SWS_BILINEAR);
    ASSERT_TRUE(out.Convert(f, "%d %d %d %d"));
    out.Deliver();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f->data[i], session.planes[i]) << i;
    }
    av_frame_free(&f);
}

// RGB at a view's size: each quadrant keeps its colour at the scaled position, shrunk or
// enlarged; a crop (also one starting on odd co-ordinates) shows only its part; the same from
// bottom-up BGR rows given as such.
TEST(VideoFrameRgb, ScalesAndCropsInOneStep) {
    const int w = 642, h = 362;
    AVFrame* f = MakePicture(w, h, AV_PIX_FMT_YUV420P);
    std::vector<uint8_t> yuvBuf, bgrBuf;
    // The picture wraps the frame's planes and strides. The two vectors are given as scratch space
    // for conversions.
    CVideoFrame frame(f->data, f->linesize, w, h, false, &yuvBuf, &bgrBuf);
    struct Case {
        int dw, dh;
        int cx, cy, cw, ch;
        bool fromBgr;
    };
    for (const Case& c :
         {Case{160, 90, 0, 0, w, h, false}, Case{321, 181, 0, 0, w, h, false}, Case{w, h, 0, 0, w, h, false},
          Case{80, 40, 0, 0, w / 2, h / 2, false}, Case{160, 90, 101, 51, 400, 200, false},
          Case{1000, 560, 0, 0, w, h, false}, Case{w, h, w / 4, h / 4, w / 2, h / 2, false},
          Case{160, 90, 0, 0, w, h, true}, Case{80, 40, w / 2 + 1, h / 2 + 1, w / 2 - 2, h / 2 - 2, true}}) {
        // One 32-bit word per output pixel, so each row's stride is dw*4 bytes.
        std::vector<uint32_t> rgb(static_cast<size_t>(c.dw) * c.dh);
        auto* dst = reinterpret_cast<uint8_t*>(rgb.data());
        bool ok = false;
        if (c.fromBgr) {
            CVideoFrame bgr(frame.Bgr24(), w, h, false);
            ok = bgr.ToRgb32(dst, c.dw * 4, c.dw, c.dh, c.cx, c.cy, c.cw, c.ch);
        } else {
            ok = frame.ToRgb32(dst, c.dw * 4, c.dw, c.dh, c.cx, c.cy, c.cw, c.ch);
        }
        ASSERT_TRUE(ok) << c.dw << "x" << c.dh;
        for (int qy : {c.dh / 4, c.dh * 3 / 4}) {
            for (int qx : {c.dw / 4, c.dw * 3 / 4}) {
                // The source pixel this output pixel shows.
                const int sx = c.cx + qx * c.cw / c.dw, sy = c.cy + qy * c.ch / c.dh;
                const uint32_t px = rgb[static_cast<size_t>(qy) * c.dw + qx];
                // Reads the word as alpha, red, green, blue from the high byte down. Alpha must be
                // fully opaque.
                const Rgb got{static_cast<int>((px >> 16) & 0xFF), static_cast<int>((px >> 8) & 0xFF),
                              static_cast<int>(px & 0xFF)};
                EXPECT_EQ(0xFF000000u, px & 0xFF000000u);
                EXPECT_TRUE(Near(got, QuadrantRgb(QuadrantAt(sx, sy, w, h)), 10))
                    << c.dw << "x" << c.dh << " at " << qx << "," << qy << ": " << got.r << "," << got.g
                    << "," << got.b;
            }
        }
    }
    av_frame_free(&f);
}

// A view keeps pictures past the callback and converts them later: each kept picture still shows
// its own content after the decoder has delivered the next ones and has gone, both when it is the
// decoder's own buffer and when it was first converted (4:2:2) into the output's scratch picture.
class PictureKeeper : public CVideoSession {
public:
    // Keeps a shared reference to every delivered picture past the callback.
    int DoVideoFrame(CVideoFrame& frame) override {
        kept.push_back(frame.Share());
        return 0;
    }
    std::vector<std::shared_ptr<const CVideoFrame>> kept;
};

Rgb RgbAt(const CVideoFrame& picture, int x, int y) {
    uint32_t px = 0;
    // Converts a 2x2 source block at even coordinates into one pixel. For example, x = 240 and y =
    // 45 read the block at 240,44.
    EXPECT_TRUE(picture.ToRgb32(reinterpret_cast<uint8_t*>(&px), 4, 1, 1, x & ~1, y & ~1, 2, 2));
    return Rgb{static_cast<int>((px >> 16) & 0xFF), static_cast<int>((px >> 8) & 0xFF),
               static_cast<int>(px & 0xFF)};
}

TEST(VideoFrameShare, KeptPicturesOutliveTheDecoderAndKeepTheirContent) {
    for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P}) {
        const int w = 320, h = 180;
        PictureKeeper session;
        {
            // The context and output live in this block, so both are gone before any kept picture
            // is read.
            FFMpegContext ctx;
            ctx.pSession = &session;
            ctx.bYuvOutput = 1;
            CFrameOutput out(&ctx, SWS_BILINEAR);
            for (int i = 0; i < 3; ++i) {
                AVFrame* f = MakePicture(w, h, format);
                if (i > 0) {
                    // Later pictures are black: a kept one that shows black was overwritten.
                    const int chromaRows = format == AV_PIX_FMT_YUV422P ? h : h / 2;
                    std::fill_n(f->data[0], static_cast<size_t>(f->linesize[0]) * h, 16);
                    std::fill_n(f->data[1], static_cast<size_t>(f->linesize[1]) * chromaRows, 128);
                    std::fill_n(f->data[2], static_cast<size_t>(f->linesize[2]) * chromaRows, 128);
                }
                ASSERT_TRUE(out.Convert(f, "%d %d %d %d"));
                out.Deliver();
                // Each frame is freed right after its delivery, before the kept pictures are
                // examined.
                av_frame_free(&f);
            }
        }
        ASSERT_EQ(3u, session.kept.size());
        for (const auto& picture : session.kept) {
            ASSERT_NE(nullptr, picture);
            EXPECT_EQ(w, picture->Width());
            EXPECT_TRUE(picture->HasPlanes());
        }
        const CVideoFrame& first = *session.kept[0];
        // The first picture must still show its two coloured quadrants, and the third must be
        // black.
        EXPECT_TRUE(Near(RgbAt(first, w * 3 / 4, h / 4), QuadrantRgb(Quadrant::kTopRight), 12)) << format;
        EXPECT_TRUE(Near(RgbAt(first, w / 4, h * 3 / 4), QuadrantRgb(Quadrant::kBottomLeft), 12)) << format;
        EXPECT_TRUE(Near(RgbAt(*session.kept[2], w * 3 / 4, h / 4), Rgb{0, 0, 0}, 12)) << format;
    }
    // A picture given as contiguous bytes has no decoder buffers to share.
    std::vector<uint8_t> bgr(16 * 16 * 3);
    // The bytes are handed over as one contiguous BGR block with no planes behind them.
    CVideoFrame given(bgr.data(), 16, 16, false);
    EXPECT_EQ(nullptr, given.Share());
}

// Every BGR kernel this processor has gives libyuv's bytes, bottom row first, for widths around
// its block sizes (32 and 64 pixels), odd sizes and padded strides, and writes nothing past the
// picture.
TEST(YuvToBgr, KernelsMatchLibyuvAndStayInside) {
    // A fixed seed makes every run fill the planes with the same bytes, so a failure repeats.
    std::mt19937 rng(12);
    for (const ztx::media::BgrKernel kernel :
         {ztx::media::BgrKernel::kLibyuv, ztx::media::BgrKernel::kAvx2, ztx::media::BgrKernel::kAvx512}) {
        // Kernels this processor lacks are skipped. The libyuv one is tried like the others.
        if (!ztx::media::HasBgrKernel(kernel)) {
            continue;
        }
        for (const int w : {1, 2, 31, 32, 33, 34, 35, 63, 64, 65, 66, 95, 96, 97, 127, 128, 129, 641, 1920}) {
            for (const int h : {1, 2, 3, 7}) {
                const int cw = (w + 1) / 2, ch = (h + 1) / 2;
                // Each plane gets a different padding past its width. For example, w = 33 gives
                // strides 70, 36 and 22.
                const int strides[3] = {w + 37, cw + 19, cw + 5};
                std::vector<uint8_t> y(static_cast<size_t>(strides[0]) * h);
                std::vector<uint8_t> u(static_cast<size_t>(strides[1]) * ch);
                std::vector<uint8_t> v(static_cast<size_t>(strides[2]) * ch);
                for (auto* plane : {&y, &u, &v}) {
                    for (uint8_t& b : *plane) {
                        b = static_cast<uint8_t>(rng());
                    }
                }
                const uint8_t* planes[3] = {y.data(), u.data(), v.data()};
                const size_t bytes = static_cast<size_t>(w) * h * 3;
                // Both outputs carry 64 trailing bytes of 0xA5. Comparing the whole vectors also
                // proves that neither conversion wrote past the picture.
                std::vector<uint8_t> want(bytes + 64, 0xA5);
                std::vector<uint8_t> got(bytes + 64, 0xA5);
                // libyuv's RGB24 stores bytes as B, G, R, and a negative height makes it write the
                // bottom row first. This gives the reference for the bottom-up BGR layout.
                ASSERT_EQ(0, libyuv::I420ToRGB24(y.data(), strides[0], u.data(), strides[1], v.data(),
                                                 strides[2], want.data(), w * 3, w, -h));
                ASSERT_TRUE(ztx::media::I420ToBottomUpBgr24(planes, strides, w, h, got.data(), kernel));
                ASSERT_EQ(want, got) << "kernel " << static_cast<int>(kernel) << " " << w << "x" << h;
            }
        }
    }
}
}  // namespace
