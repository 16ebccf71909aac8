/*
 * Encodes a decoded picture to a JPEG file at quality 100, either from packed bottom-up BGR/BGRX
 * pixels or from planar YUV 4:2:0 handed to libjpeg as raw data. Both encode into memory first and
 * write the file in one go. libjpeg errors jump back to the entry function, which frees its state
 * and returns -1. The YUV path copies each 16-row band into padded buffers and can stretch
 * limited-range samples to full range.
 */
#include "record/JpegWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

namespace {

// pub must stay the first member: libjpeg hands back a pointer to it, and OnJpegError casts that
// pointer to the whole struct to reach jump.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void OnJpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    longjmp(err->jump, 1);
}

// Lookup tables from limited to full range (or identity).
struct RangeTables {
    unsigned char luma[256];
    unsigned char chroma[256];
    explicit RangeTables(bool limited) {
        for (int v = 0; v < 256; ++v) {
            if (!limited) {
                luma[v] = chroma[v] = static_cast<unsigned char>(v);
                continue;
            }
            // Luma maps 16..235 onto 0..255 with rounding: 16 gives 0, 235 gives (219*255+109)/219
            // = 255, and values outside are clamped.
            int y = ((v - 16) * 255 + 109) / 219;
            // Chroma maps 16..240 around 128: 128 stays 128, 16 gives 128 - 128 = 0, and 240 gives
            // 256, clamped to 255.
            int c = 128 + ((v - 128) * 255 + (v >= 128 ? 112 : -112)) / 224;
            luma[v] = static_cast<unsigned char>(y < 0 ? 0 : (y > 255 ? 255 : y));
            chroma[v] = static_cast<unsigned char>(c < 0 ? 0 : (c > 255 ? 255 : c));
        }
    }
};

// Copies rows [row0, row0 + count) of a plane into a padded band, repeating the last column and
// the last row where the plane ends, and mapping every sample through the table.
void FillBand(const unsigned char* plane, int planeW, int planeH, int row0, int count, unsigned char* band,
              int bandW, const unsigned char* table) {
    for (int r = 0; r < count; ++r) {
        int src = row0 + r;
        // Rows past the plane's end repeat its last row: with height 100 the last luma band covers
        // rows 96..111, and rows 100..111 copy row 99.
        if (src >= planeH) {
            src = planeH - 1;
        }
        const unsigned char* s = plane + static_cast<size_t>(src) * planeW;
        unsigned char* d = band + static_cast<size_t>(r) * bandW;
        for (int x = 0; x < planeW; ++x) {
            d[x] = table[s[x]];
        }
        // Columns past the plane's width repeat the row's last sample, so the edge blocks libjpeg
        // reads hold no stale data.
        const unsigned char last = d[planeW - 1];
        for (int x = planeW; x < bandW; ++x) {
            d[x] = last;
        }
    }
}

// A short write or a failed close deletes the file, so no truncated JPEG is left behind.
bool WriteWhole(const char* path, const unsigned char* data, unsigned long size) {
    FILE* f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "can't open %s\n", path);
        return false;
    }
    const bool ok = fwrite(data, 1, size, f) == size;
    const bool closed = fclose(f) == 0;
    if (!ok || !closed) {
        unlink(path);
        return false;
    }
    return true;
}

}  // namespace

// bytesPerPixel is 3 for BGR or 4 for BGRX, with the fourth byte ignored. Returns 0 on success,
// and -1 on bad arguments, an encoder error or a failed write.
int SaveJPG(const char* path, const unsigned char* bgr, int width, int height, int bytesPerPixel) {
    if (!path || !bgr || width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4)) {
        return -1;
    }
    jpeg_compress_struct cinfo;
    ErrorManager err;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnJpegError;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(out);
        return -1;
    }
    jpeg_create_compress(&cinfo);
    // With out null, libjpeg allocates and grows the output buffer itself; after
    // jpeg_finish_compress, out and outSize describe the finished JPEG.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = bytesPerPixel;
    cinfo.in_color_space = bytesPerPixel == 3 ? JCS_EXT_BGR : JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(width) * bytesPerPixel;
    while (cinfo.next_scanline < cinfo.image_height) {
        // The buffer is bottom-up: the picture's top row is the last one in memory.
        JSAMPROW row = const_cast<JSAMPROW>(bgr + (height - 1 - cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const bool ok = WriteWhole(path, out, outSize);
    free(out);
    return ok ? 0 : -1;
}

// Expects a Y plane of width*height bytes followed by U and V planes of (width/2)*(height/2) bytes
// each. On success it returns the JPEG's size in bytes, not SaveJPG's 0.
int SaveJPGFromYUV420(const unsigned char* yuv, const char* path, int width, int height, bool limitedRange) {
    if (!path || !yuv || width < 2 || height < 2) {
        return -1;
    }
    static const RangeTables kLimited(true);
    static const RangeTables kFull(false);
    const RangeTables& tables = limitedRange ? kLimited : kFull;

    const int cw = width / 2;
    const int chh = height / 2;
    const unsigned char* yPlane = yuv;
    const unsigned char* uPlane = yuv + static_cast<size_t>(width) * height;
    const unsigned char* vPlane = uPlane + static_cast<size_t>(cw) * chh;
    // Bands padded to whole blocks: libjpeg reads full 16 x 16 luma / 8 x 8 chroma blocks.
    const int yBandW = (width + 15) / 16 * 16;
    // e.g. width 100 gives luma bands 112 wide and chroma bands 56 wide, while the chroma planes
    // are 50 wide.
    const int cBandW = yBandW / 2;
    std::vector<unsigned char> yBand(static_cast<size_t>(yBandW) * 16);
    std::vector<unsigned char> uBand(static_cast<size_t>(cBandW) * 8);
    std::vector<unsigned char> vBand(static_cast<size_t>(cBandW) * 8);
    JSAMPROW yRows[16];
    JSAMPROW uRows[8];
    JSAMPROW vRows[8];
    for (int i = 0; i < 16; ++i) {
        yRows[i] = yBand.data() + static_cast<size_t>(i) * yBandW;
    }
    for (int i = 0; i < 8; ++i) {
        uRows[i] = uBand.data() + static_cast<size_t>(i) * cBandW;
        vRows[i] = vBand.data() + static_cast<size_t>(i) * cBandW;
    }
    JSAMPARRAY planes[3] = {yRows, uRows, vRows};

    jpeg_compress_struct cinfo;
    ErrorManager err;
    unsigned char* out = nullptr;
    // A first buffer the size of the picture; libjpeg grows it when it fills.
    unsigned long outSize = static_cast<unsigned long>(width) * height * 3 / 2;
    out = static_cast<unsigned char*>(malloc(outSize));
    if (!out) {
        return -1;
    }
    unsigned char* const first = out;  // libjpeg does not free a caller's buffer when it grows
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnJpegError;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(first);
        return -1;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    // Raw input makes libjpeg take the planes already subsampled, with no colour conversion or
    // downsampling of its own; the 2x2 luma and 1x1 chroma factors below match 4:2:0.
    cinfo.raw_data_in = TRUE;
    cinfo.smoothing_factor = 0;
    // libjpeg-turbo's accurate DCT is SIMD-accelerated and beats the "fast" one at quality 100.
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    cinfo.comp_info[1].h_samp_factor = 1;
    cinfo.comp_info[1].v_samp_factor = 1;
    cinfo.comp_info[2].h_samp_factor = 1;
    cinfo.comp_info[2].v_samp_factor = 1;
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int row = static_cast<int>(cinfo.next_scanline);
        FillBand(yPlane, width, height, row, 16, yBand.data(), yBandW, tables.luma);
        FillBand(uPlane, cw, chh, row / 2, 8, uBand.data(), cBandW, tables.chroma);
        FillBand(vPlane, cw, chh, row / 2, 8, vBand.data(), cBandW, tables.chroma);
        // Each call takes 16 luma rows and 8 rows of each chroma plane, and next_scanline advances
        // by 16.
        jpeg_write_raw_data(&cinfo, planes, 16);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const bool ok = WriteWhole(path, out, outSize);
    // When libjpeg grew the buffer, out points to its new allocation, so the first one must be
    // freed separately.
    if (out != first) {
        free(first);
    }
    free(out);
    return ok ? static_cast<int>(outSize) : -1;
}
