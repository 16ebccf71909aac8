/*
 * Builds a test clip for each video codec and plays it through a file session that delivers to a
 * FrameProbe, either as I420 or as bottom-up BGR. The test checks the session's reported width,
 * height, rate and duration, then waits for three pictures and pauses. It then samples the centres
 * of three pattern quadrants in the last picture against their known colours. The probe sizes its
 * copy from `probe.yuv`, so the flag given to VideoInit must match it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "FrameProbe.h"
#include "fixtures/MediaClips.h"
#include "fixtures/TestPattern.h"
#include "media/FFMpegContext.h"
#include "session/VideoSession.h"

using namespace ztx::fixtures;

namespace {
// Only these three quadrants are sampled; the top-left one is never checked here.
constexpr Quadrant kColoured[] = {Quadrant::kTopRight, Quadrant::kBottomLeft, Quadrant::kBottomRight};

struct LayoutCase {
    ClipOptions::Video video;
    bool yuv;
};

class FilePattern : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FilePattern, DeliversKnownPictureInRequestedLayout) {
    ClipOptions opts;
    opts.video = GetParam().video;
    const std::string clip = MakeClip(opts);
    ASSERT_FALSE(clip.empty());

    FrameProbe probe;
    probe.yuv = GetParam().yuv;
    CFileVideoSession session;
    // The last argument asks for YUV output exactly when the probe expects I420. A mismatch would
    // make the probe copy the wrong number of bytes.
    ASSERT_EQ(0, session.VideoInit(&probe, clip.c_str(), probe.yuv ? 1 : 0));
    EXPECT_EQ(642, session.GetVideoWidth());
    EXPECT_EQ(362, session.GetVideoHeight());
    EXPECT_EQ(25, session.GetFrequency());
    EXPECT_EQ(2, session.GetTotalDuration());
    ASSERT_TRUE(probe.WaitFrames(3));
    session.Pause();
    {
        // Holding the probe's mutex keeps DoVideoBuffer from replacing `last` while its pixels are
        // read.
        std::lock_guard lock(probe.m);
        ASSERT_EQ(642, probe.lastWidth);
        ASSERT_EQ(362, probe.lastHeight);
        for (Quadrant q : kColoured) {
            int x = 0;
            int y = 0;
            QuadrantCentre(q, 642, 362, &x, &y);
            if (probe.yuv) {
                // YUV samples must lie within 6 of the pattern per component, while BGR samples
                // below are allowed 12.
                EXPECT_TRUE(Near(PixelFromI420(probe.last.data(), 642, 362, x, y), QuadrantYuv(q), 6))
                    << int(q);
            } else {
                const Rgb px = PixelFromBottomUpBgr(probe.last.data(), 642, 362, x, y);
                EXPECT_TRUE(Near(px, QuadrantRgb(q), 12))
                    << int(q) << " " << px.r << "," << px.g << "," << px.b;
            }
        }
    }
    EXPECT_EQ(0, session.VideoFree());
}

INSTANTIATE_TEST_SUITE_P(Layouts, FilePattern,
                         ::testing::Values(LayoutCase{ClipOptions::Video::kH264, false},
                                           LayoutCase{ClipOptions::Video::kH264, true},
                                           LayoutCase{ClipOptions::Video::kMjpeg, false},
                                           LayoutCase{ClipOptions::Video::kMjpeg, true}),
                         [](const auto& info) {
                             // Names the case from the codec and the layout, e.g. kMjpeg with yuv
                             // true gives "MjpegI420".
                             return std::string(info.param.video == ClipOptions::Video::kH264 ? "H264"
                                                                                              : "Mjpeg") +
                                    (info.param.yuv ? "I420" : "Bgr");
                         });
}  // namespace
