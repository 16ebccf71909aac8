#pragma once

// JPEG snapshots at quality 100 (libjpeg-turbo).

// A BGR picture with rows bottom-up (first row in memory = bottom row); written upright.
// bytesPerPixel is 3 (BGR) or 4 (BGRX). 0 on success, -1 on failure (no file is left behind).
int SaveJPG(const char* path, const unsigned char* bgr, int width, int height, int bytesPerPixel);

// Planar YUV 4:2:0 (Y, then U and V of width/2 x height/2). limitedRange planes (16-235 / 16-240,
// what video decoders deliver) are expanded to the full range a JPEG file carries.
// Returns the number of bytes written, -1 on failure (no file is left behind).
int SaveJPGFromYUV420(const unsigned char* yuv, const char* path, int width, int height,
                      bool limitedRange = true);
