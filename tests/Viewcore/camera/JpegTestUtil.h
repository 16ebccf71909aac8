/*
 * Gives the camera tests one helper that decodes a JPEG file with libjpeg into packed RGB rows,
 * reporting the picture's width and height through the two out-parameters.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

// Decodes a JPEG file to RGB rows, top row first. Empty when it cannot be read.
inline std::vector<unsigned char> DecodeJpeg(const std::string& path, int* w, int* h) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        return {};
    }
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // Asking for RGB before decompression starts makes every pixel three bytes, which the buffer
    // size and the row offsets below rely on.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    *w = static_cast<int>(cinfo.output_width);
    *h = static_cast<int>(cinfo.output_height);
    std::vector<unsigned char> rgb(static_cast<size_t>(*w) * *h * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each scanline is written at its own row offset, so the buffer ends up top row first.
        JSAMPROW row = rgb.data() + static_cast<size_t>(cinfo.output_scanline) * *w * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    fclose(f);
    return rgb;
}
