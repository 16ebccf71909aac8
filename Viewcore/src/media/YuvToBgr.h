#pragma once

// Planar YUV 4:2:0 (limited-range BT.601) to bottom-up BGR24, the form the data callbacks take.
// libyuv does it in two passes (to 32-bit RGB, then dropping alpha); the kernels here do it in one,
// with libyuv's arithmetic, so they give the same bytes. The fastest kernel the processor has is
// chosen once. Pure functions; any thread.

#include <cstdint>

namespace ztx::media {

enum class BgrKernel { kLibyuv, kAvx2, kAvx512 };

// The kernel I420ToBottomUpBgr24 uses on this processor.
BgrKernel BestBgrKernel();
// Whether this processor can run the kernel.
bool HasBgrKernel(BgrKernel kernel);

// Writes width*3 bytes a row, the picture's last row first, to dst (width*height*3 bytes). Odd
// sizes take chroma sample (x/2, y/2), as libyuv does. False when the sizes are empty or the kernel
// cannot run here.
bool I420ToBottomUpBgr24(const uint8_t* const planes[3], const int strides[3], int width, int height,
                         uint8_t* dst, BgrKernel kernel = BestBgrKernel());

}  // namespace ztx::media
