/*
 * Converts I420 planes to bottom-up 24-bit BGR one row at a time. It has AVX2 and AVX-512 VBMI row
 * kernels, plus a scalar per-pixel routine that uses the same fixed-point steps for the leftover
 * pixels. RowFor maps a kernel choice to a row function, HasBgrKernel checks the processor at run
 * time, and BestBgrKernel caches the fastest kernel it supports. I420ToBottomUpBgr24 checks the
 * request. It then either hands the whole picture to libyuv with a negative height or walks the
 * rows itself, giving each row its chroma row and its bottom-up destination.
 */
#include "media/YuvToBgr.h"

#include <libyuv/convert_argb.h>

#include <array>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZTX_BGR_X86 1
#endif

namespace ztx::media {
namespace {

// libyuv's BT.601 limited-range constants: 6 fractional bits, Y scaled by YG/65536 after being
// widened to y*257, the bias YB holding -16 and the rounding of the final shift.
constexpr int kUB = 128;
constexpr int kUG = 25;
constexpr int kVG = 52;
constexpr int kVR = 102;
constexpr int kYG = 18997;
constexpr int kYB = -1160;

// Copies the saturation of the kernels' 16-bit saturating adds and subtracts.
int Sat16(int v) {
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

// The >>6 followed by a clamp to 0..255 matches the kernels' arithmetic shift followed by an
// unsigned saturating pack.
uint8_t Clamp8(int v) {
    v >>= 6;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The vector kernels' arithmetic for one pixel (saturating 16-bit sums, as the SIMD code does).
void PixelToBgr(uint8_t y, uint8_t u, uint8_t v, uint8_t* bgr) {
    // Multiplying y by 0x0101 gives y*257, the byte doubled into a word as the kernels do. For y
    // 16, (4112*18997)>>16 = 1191, plus -1160 gives 31, and 31>>6 is 0, which is black.
    const int y1 = static_cast<int>((static_cast<uint32_t>(y) * 0x0101u * kYG) >> 16) + kYB;
    const int uu = u - 128;
    const int vv = v - 128;
    bgr[0] = Clamp8(Sat16(y1 + kUB * uu));
    // Green subtracts the U and V terms together in one saturating step, the same order as the
    // kernels' maddubs sum followed by subs.
    bgr[1] = Clamp8(Sat16(y1 - (kUG * uu + kVG * vv)));
    bgr[2] = Clamp8(Sat16(y1 + kVR * vv));
}

using RowFn = void (*)(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int width);

#ifdef ZTX_BGR_X86
// 32 pixels; the stores reach 4 bytes past the block's 96.
__attribute__((target("avx2"))) inline void Avx2Block(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                                      uint8_t* out) {
    // Each 16-bit constant holds two byte coefficients for maddubs against a (u-128, v-128) pair:
    // blue weighs only u, red only v, and green both.
    const __m256i cB = _mm256_set1_epi16(kUB);  // bytes (UB, 0) against (u, v)
    const __m256i cG = _mm256_set1_epi16(kUG | (kVG << 8));
    const __m256i cR = _mm256_set1_epi16(static_cast<short>(kVR << 8));
    const __m256i yg = _mm256_set1_epi16(static_cast<short>(kYG));
    const __m256i yb = _mm256_set1_epi16(static_cast<short>(kYB));
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    // Each (u, v) pair twice, for the two pixels that share it; lane 1 takes pairs 4-7.
    const __m256i dup = _mm256_setr_epi8(0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7, 8, 9, 8, 9, 10, 11,
                                         10, 11, 12, 13, 12, 13, 14, 15, 14, 15);
    // B, G, R of four pixels out of each lane's B, G, R, R words.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                          5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);

    // Permute 0xD8 places qwords 0 and 2 in lane 0 and qwords 1 and 3 in lane 1, so the per-lane
    // unpacks below give pixels 0-15 and 16-31 in order.
    const __m256i yy =
        _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)), 0xD8);
    // Unpacking a byte with itself gives y*257, and the high half of its product with YG is the
    // scalar's (y*257*YG)>>16.
    const __m256i y0 = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(yy, yy), yg), yb);  // px 0-15
    const __m256i y1 =
        _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(yy, yy), yg), yb);  // px 16-31
    const __m128i u16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
    const __m128i v16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    // Subtracting 0x80 turns u and v into the signed bytes that maddubs multiplies by the unsigned
    // coefficients; the 16-byte loads at u and v cover exactly the 16 pairs this block needs.
    const __m256i uv0 = _mm256_sub_epi8(
        _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_unpacklo_epi8(u16, v16)), dup), bias);
    const __m256i uv1 = _mm256_sub_epi8(
        _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_unpackhi_epi8(u16, v16)), dup), bias);
    const __m256i b0 = _mm256_srai_epi16(_mm256_adds_epi16(y0, _mm256_maddubs_epi16(cB, uv0)), 6);
    const __m256i g0 = _mm256_srai_epi16(_mm256_subs_epi16(y0, _mm256_maddubs_epi16(cG, uv0)), 6);
    const __m256i r0 = _mm256_srai_epi16(_mm256_adds_epi16(y0, _mm256_maddubs_epi16(cR, uv0)), 6);
    const __m256i b1 = _mm256_srai_epi16(_mm256_adds_epi16(y1, _mm256_maddubs_epi16(cB, uv1)), 6);
    const __m256i g1 = _mm256_srai_epi16(_mm256_subs_epi16(y1, _mm256_maddubs_epi16(cG, uv1)), 6);
    const __m256i r1 = _mm256_srai_epi16(_mm256_adds_epi16(y1, _mm256_maddubs_epi16(cR, uv1)), 6);
    // Lane 0: px 0-7 and 16-23; lane 1: px 8-15 and 24-31.
    const __m256i B = _mm256_packus_epi16(b0, b1);
    const __m256i G = _mm256_packus_epi16(g0, g1);
    const __m256i R = _mm256_packus_epi16(r0, r1);
    const __m256i bg0 = _mm256_unpacklo_epi8(B, G);  // px 0-7 | 8-15
    const __m256i bg1 = _mm256_unpackhi_epi8(B, G);  // px 16-23 | 24-31
    const __m256i rr0 = _mm256_unpacklo_epi8(R, R);
    const __m256i rr1 = _mm256_unpackhi_epi8(R, R);
    const __m256i p0 = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(bg0, rr0), pack);  // px 0-3 | 8-11
    const __m256i p1 = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(bg0, rr0), pack);  // px 4-7 | 12-15
    const __m256i p2 = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(bg1, rr1), pack);  // px 16-19 | 24-27
    const __m256i p3 = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(bg1, rr1), pack);  // px 20-23 | 28-31
    // In address order, each store's 4 spare bytes are overwritten by the next.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 0), _mm256_castsi256_si128(p0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_castsi256_si128(p1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(p0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 36), _mm256_extracti128_si256(p1, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm256_castsi256_si128(p2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 60), _mm256_castsi256_si128(p3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 72), _mm256_extracti128_si256(p2, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 84), _mm256_extracti128_si256(p3, 1));
}

__attribute__((target("avx2"))) void Avx2Row(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                             uint8_t* out, int width) {
    int x = 0;
    // The row's last whole block goes through a scratch block, so nothing past the row is touched.
    for (; (x + 32) * 3 + 4 <= width * 3; x += 32) {
        Avx2Block(y + x, u + x / 2, v + x / 2, out + static_cast<ptrdiff_t>(x) * 3);
    }
    if (x + 32 <= width) {
        // 112 bytes cover the 100 that the stores reach.
        alignas(32) uint8_t block[112];
        Avx2Block(y + x, u + x / 2, v + x / 2, block);
        std::memcpy(out + static_cast<ptrdiff_t>(x) * 3, block, 96);
        x += 32;
    }
    // Leftover pixels go one at a time; a 40-pixel row does pixels 32-39 here.
    for (; x < width; ++x) {
        PixelToBgr(y[x], u[x / 2], v[x / 2], out + static_cast<ptrdiff_t>(x) * 3);
    }
}

// Byte permutations of the 64-pixel kernel.
struct Avx512Tables {
    std::array<uint8_t, 64> yLo{};   // y0 y0 y1 y1 ... y31 y31
    std::array<uint8_t, 64> yHi{};   // the same for px 32-63
    std::array<uint8_t, 64> uvLo{};  // u0 v0 u0 v0 u1 v1 ... for px 0-31 (v from the second source)
    std::array<uint8_t, 64> uvHi{};
    std::array<std::array<uint8_t, 64>, 3> bg{};  // B and G of each output block
    std::array<std::array<uint8_t, 64>, 3> r{};   // R of each output block
};

// Where pixel px of 64 sits after packing its two halves of 32 16-bit sums.
constexpr int PackedIndex(int px) {
    // packus interleaves the two halves within each 128-bit lane, so pixel q of half h lands in
    // lane q/8 at word h*8 + q%8; pixel 40 (half 1, q 8) goes to 16 + 8 + 0 = 24.
    const int half = px / 32;
    const int q = px % 32;
    return (q / 8) * 16 + half * 8 + q % 8;
}

constexpr Avx512Tables MakeAvx512Tables() {
    Avx512Tables t;
    for (int i = 0; i < 64; ++i) {
        // Each y byte is repeated twice, so the permute makes y*257 words just as the AVX2
        // self-unpack does.
        t.yLo[i] = static_cast<uint8_t>(i / 2);
        t.yHi[i] = static_cast<uint8_t>(32 + i / 2);
        // In permutex2var an index of 64 or more selects the second source, v; i/4 gives each (u,
        // v) pair to the two pixels that share it, and uvHi starts at pair 16 for pixels 32-63.
        const int fromV = (i & 1) != 0 ? 64 : 0;
        t.uvLo[i] = static_cast<uint8_t>(fromV + i / 4);
        t.uvHi[i] = static_cast<uint8_t>(fromV + 16 + i / 4);
    }
    for (int o = 0; o < 3; ++o) {
        for (int i = 0; i < 64; ++i) {
            const int byte = o * 64 + i;
            // Output byte `byte` is channel byte%3 of pixel byte/3. B comes from the first source
            // and G from the second through +64. R's places are filled later by the masked permute
            // of R, so their entries here are overwritten.
            const int px = PackedIndex(byte / 3);
            t.bg[o][i] = static_cast<uint8_t>(byte % 3 == 1 ? 64 + px : px);
            t.r[o][i] = static_cast<uint8_t>(px);
        }
    }
    return t;
}

// Built at compile time, so Avx512Row only has to load the tables.
constexpr Avx512Tables kAvx512 = MakeAvx512Tables();

// Output bytes i of block o with i % 3 == R's place.
constexpr uint64_t RedMask(int o) {
    uint64_t m = 0;
    for (int i = 0; i < 64; ++i) {
        // Marks the red bytes of output block o; block 1 starts at byte 64, and 64%3 = 1 shifts
        // the pattern relative to block 0.
        if ((o * 64 + i) % 3 == 2) {
            m |= uint64_t{1} << i;
        }
    }
    return m;
}

// A full byte permutation (the unmasked intrinsic trips GCC 12's uninitialised-value warning).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i Permute(__m512i idx, __m512i a) {
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, idx, a);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Avx512Row(const uint8_t* y, const uint8_t* u,
                                                                      const uint8_t* v, uint8_t* out,
                                                                      int width) {
    const __m512i yLo = _mm512_loadu_si512(kAvx512.yLo.data());
    const __m512i yHi = _mm512_loadu_si512(kAvx512.yHi.data());
    const __m512i uvLo = _mm512_loadu_si512(kAvx512.uvLo.data());
    const __m512i uvHi = _mm512_loadu_si512(kAvx512.uvHi.data());
    const __m512i bg0 = _mm512_loadu_si512(kAvx512.bg[0].data());
    const __m512i bg1 = _mm512_loadu_si512(kAvx512.bg[1].data());
    const __m512i bg2 = _mm512_loadu_si512(kAvx512.bg[2].data());
    const __m512i rd0 = _mm512_loadu_si512(kAvx512.r[0].data());
    const __m512i rd1 = _mm512_loadu_si512(kAvx512.r[1].data());
    const __m512i rd2 = _mm512_loadu_si512(kAvx512.r[2].data());
    const __m512i cB = _mm512_set1_epi16(kUB);
    const __m512i cG = _mm512_set1_epi16(kUG | (kVG << 8));
    const __m512i cR = _mm512_set1_epi16(static_cast<short>(kVR << 8));
    const __m512i yg = _mm512_set1_epi16(static_cast<short>(kYG));
    const __m512i yb = _mm512_set1_epi16(static_cast<short>(kYB));
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    for (int x = 0; x < width; x += 64) {
        // Masked loads and stores: the last block of a row reads and writes nothing past it.
        const int n = width - x < 64 ? width - x : 64;
        // n is the number of pixels left: a 10-pixel tail loads 10 y bytes and (10+1)/2 = 5 chroma
        // bytes, and the masked-off bytes load as zero. Shifting by 64 is not defined, so the full
        // block is special-cased, while cMask's shift is at most 32.
        const __mmask64 yMask = n == 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
        const __mmask64 cMask = (__mmask64{1} << ((n + 1) / 2)) - 1;
        const __m512i yy = _mm512_maskz_loadu_epi8(yMask, y + x);
        const __m512i uu = _mm512_maskz_loadu_epi8(cMask, u + x / 2);
        const __m512i vv = _mm512_maskz_loadu_epi8(cMask, v + x / 2);
        const __m512i y0 = _mm512_add_epi16(_mm512_mulhi_epu16(Permute(yLo, yy), yg), yb);
        const __m512i y1 = _mm512_add_epi16(_mm512_mulhi_epu16(Permute(yHi, yy), yg), yb);
        const __m512i uv0 = _mm512_sub_epi8(_mm512_permutex2var_epi8(uu, uvLo, vv), bias);
        const __m512i uv1 = _mm512_sub_epi8(_mm512_permutex2var_epi8(uu, uvHi, vv), bias);
        const __m512i b0 = _mm512_srai_epi16(_mm512_adds_epi16(y0, _mm512_maddubs_epi16(cB, uv0)), 6);
        const __m512i g0 = _mm512_srai_epi16(_mm512_subs_epi16(y0, _mm512_maddubs_epi16(cG, uv0)), 6);
        const __m512i r0 = _mm512_srai_epi16(_mm512_adds_epi16(y0, _mm512_maddubs_epi16(cR, uv0)), 6);
        const __m512i b1 = _mm512_srai_epi16(_mm512_adds_epi16(y1, _mm512_maddubs_epi16(cB, uv1)), 6);
        const __m512i g1 = _mm512_srai_epi16(_mm512_subs_epi16(y1, _mm512_maddubs_epi16(cG, uv1)), 6);
        const __m512i r1 = _mm512_srai_epi16(_mm512_adds_epi16(y1, _mm512_maddubs_epi16(cR, uv1)), 6);
        const __m512i B = _mm512_packus_epi16(b0, b1);
        const __m512i G = _mm512_packus_epi16(g0, g1);
        const __m512i R = _mm512_packus_epi16(r0, r1);
        // Each output block first gets its B and G bytes through a two-source permute, and then a
        // masked permute of R writes the red places.
        const __m512i o0 =
            _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(B, bg0, G), RedMask(0), rd0, R);
        const __m512i o1 =
            _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(B, bg1, G), RedMask(1), rd1, R);
        const __m512i o2 =
            _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(B, bg2, G), RedMask(2), rd2, R);
        uint8_t* d = out + static_cast<ptrdiff_t>(x) * 3;
        if (n == 64) {
            _mm512_storeu_si512(d, o0);
            _mm512_storeu_si512(d + 64, o1);
            _mm512_storeu_si512(d + 128, o2);
        } else {
            // A byte count of 0 or less stores nothing and 64 or more stores everything: a
            // 10-pixel tail writes 30 bytes of o0 and nothing of o1 or o2.
            const auto mask = [](int bytes) {
                return bytes <= 0 ? __mmask64{0} : bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
            };
            _mm512_mask_storeu_epi8(d, mask(n * 3), o0);
            _mm512_mask_storeu_epi8(d + 64, mask(n * 3 - 64), o1);
            _mm512_mask_storeu_epi8(d + 128, mask(n * 3 - 128), o2);
        }
    }
}
#endif

// A null result, for kLibyuv or on builds without the x86 kernels, sends I420ToBottomUpBgr24 to
// libyuv.
RowFn RowFor(BgrKernel kernel) {
#ifdef ZTX_BGR_X86
    switch (kernel) {
        case BgrKernel::kAvx2:
            return Avx2Row;
        case BgrKernel::kAvx512:
            return Avx512Row;
        case BgrKernel::kLibyuv:
            break;
    }
#endif
    (void)kernel;
    return nullptr;
}
}  // namespace

bool HasBgrKernel(BgrKernel kernel) {
#ifdef ZTX_BGR_X86
    switch (kernel) {
        case BgrKernel::kAvx2:
            // Checked at run time because the kernels are compiled with target attributes,
            // whatever the build's baseline instruction set.
            return __builtin_cpu_supports("avx2");
        case BgrKernel::kAvx512:
            return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
        case BgrKernel::kLibyuv:
            return true;
    }
#endif
    // Without the x86 kernels, only libyuv can run.
    return kernel == BgrKernel::kLibyuv;
}

BgrKernel BestBgrKernel() {
    // A function-local static is initialised once, safely across threads, on first use; later
    // calls return the stored choice.
    static const BgrKernel best = HasBgrKernel(BgrKernel::kAvx512) ? BgrKernel::kAvx512
                                  : HasBgrKernel(BgrKernel::kAvx2) ? BgrKernel::kAvx2
                                                                   : BgrKernel::kLibyuv;
    return best;
}

bool I420ToBottomUpBgr24(const uint8_t* const planes[3], const int strides[3], int width, int height,
                         uint8_t* dst, BgrKernel kernel) {
    // Asking for a kernel this processor lacks fails instead of running instructions it does not
    // support.
    if (width <= 0 || height <= 0 || dst == nullptr || !HasBgrKernel(kernel)) {
        return false;
    }
    const RowFn row = RowFor(kernel);
    if (row == nullptr) {
        // The negative height writes the rows bottom-up (libyuv's RGB24 is B, G, R in memory).
        return libyuv::I420ToRGB24(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], dst,
                                   width * 3, width, -height) == 0;
    }
    // Picture row y reads chroma row y/2 and is written to memory row height-1-y, so row 0 is
    // stored last.
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        row(planes[0] + static_cast<ptrdiff_t>(y) * strides[0],
            planes[1] + static_cast<ptrdiff_t>(y / 2) * strides[1],
            planes[2] + static_cast<ptrdiff_t>(y / 2) * strides[2], dst + (height - 1 - y) * rowBytes, width);
    }
    return true;
}

}  // namespace ztx::media
