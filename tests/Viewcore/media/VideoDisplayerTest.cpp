#include <gtest/gtest.h>

#include <vector>

#include "media/VideoDisplayer.h"

namespace {
struct RecordingDC : CDC {
    void StretchBgr(const unsigned char*, int sw, int sh, int x, int y, int w, int h) override {
        calls.push_back({sw, sh, x, y, w, h});
    }
    std::vector<std::vector<int>> calls;
};

TEST(VideoDisplayer, DrawsOnlyWhileStartedIntoTheInsetRectangle) {
    CVideoDisplayer d;
    EXPECT_EQ(-1, d.Stop());
    unsigned char px[3 * 4 * 2] = {};
    EXPECT_EQ(-1, d.DisplayVideoBuffer(px, 4, 2));
    RecordingDC dc;
    EXPECT_EQ(-1, d.Start(nullptr, 100, 50, 4, 2));
    ASSERT_EQ(0, d.Start(&dc, 100, 50, 4, 2));
    EXPECT_EQ(0, d.DisplayVideoBuffer(px, 999, 999));
    ASSERT_EQ(1u, dc.calls.size());
    EXPECT_EQ((std::vector<int>{4, 2, 0, 0, 96, 47}), dc.calls[0]);
    EXPECT_EQ(0, d.Stop());
    EXPECT_EQ(-1, d.DisplayVideoBuffer(px, 4, 2));
}
}  // namespace
