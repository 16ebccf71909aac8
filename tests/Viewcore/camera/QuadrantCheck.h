#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/TestPattern.h"

// Expects the red, green and blue quadrants of the test picture in top-down RGB rows.
inline void ExpectColourQuadrants(const std::vector<unsigned char>& rgb, int w, int h) {
    using namespace ztx::fixtures;
    for (Quadrant q : {Quadrant::kTopRight, Quadrant::kBottomLeft, Quadrant::kBottomRight}) {
        int x = 0, y = 0;
        QuadrantCentre(q, w, h, &x, &y);
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        EXPECT_TRUE(Near(Rgb{p[0], p[1], p[2]}, QuadrantRgb(q), 40))
            << int(q) << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    }
}
