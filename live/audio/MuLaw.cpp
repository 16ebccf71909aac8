#include "live/audio/MuLaw.h"

#include <array>

namespace {

// The code of a 14-bit two's-complement value (-8192..8191): sign and magnitude, the segment
// from the top bit of the biased magnitude, four step bits, all bits inverted. A bias of 32
// (rather than the usual 33) puts a magnitude that lies exactly on a decision level into the
// lower step, as the talk-back peers expect.
uint8_t Encode14(int v) {
    const bool negative = v < 0;
    int mag = (negative ? -v : v) + 32;
    if (mag > 0x1FFF) {
        mag = 0x1FFF;
    }
    int segment = 0;
    for (int t = mag >> 6; t != 0; t >>= 1) {
        ++segment;
    }
    const int step = (mag >> (segment + 1)) & 0x0F;
    const int code = (negative ? 0x80 : 0x00) | (segment << 4) | step;
    return static_cast<uint8_t>(~code);
}

const std::array<uint8_t, 16384>& Table() {
    static const std::array<uint8_t, 16384> table = [] {
        std::array<uint8_t, 16384> t{};
        for (int i = 0; i < 16384; ++i) {
            const int v = i >= 8192 ? i - 16384 : i;
            t[i] = Encode14(v);
        }
        return t;
    }();
    return table;
}

}  // namespace

uint8_t MuLawEncode(int16_t sample) {
    return Table()[static_cast<uint16_t>(sample) >> 2];
}

int16_t MuLawDecode(uint8_t code) {
    const int c = ~code & 0xFF;
    const int segment = (c >> 4) & 0x07;
    const int mantissa = c & 0x0F;
    const int mag = (((mantissa << 1) + 33) << segment) - 33;  // 14-bit magnitude
    return static_cast<int16_t>((c & 0x80) ? -(mag << 2) : (mag << 2));
}

void MuLawEncodeBlock(const int16_t* in, int n, uint8_t* out) {
    const auto& t = Table();
    for (int i = 0; i < n; ++i) {
        out[i] = t[static_cast<uint16_t>(in[i]) >> 2];
    }
}
