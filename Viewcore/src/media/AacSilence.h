#pragma once

// One silent AAC frame for a recording's sound stream, of the stream's own kind: AAC-LC, Main
// and LTP from FFmpeg's encoder at the stream's rate; HE-AAC (SBR, also with PS) from the
// encoder at the core rate, one frame standing for 2048 samples of the output; AAC-LD (ER,
// 480 or 512 samples), which the encoder cannot make, as a frame written bit by bit that holds
// no spectral band. Other kinds (AAC-ELD, error-resilience tools) get none.

extern "C" {
#include <libavcodec/codec_par.h>
}

#include <cstdint>
#include <vector>

struct AacSilentFrame {
    std::vector<uint8_t> bytes;  // empty when the stream's kind has none
    int samples = 0;             // output samples one frame stands for
};

AacSilentFrame MakeAacSilentFrame(const AVCodecParameters* par);
