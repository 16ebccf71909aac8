// G.711 mu-law: the talk-back encoding of the microphone. Pure functions, any thread.
#pragma once

#include <cstdint>

// The code of one 16-bit sample, through the 16384-entry table of 14-bit values.
uint8_t MuLawEncode(int16_t sample);
// The 16-bit value that a code stands for (the 14-bit value shifted left by 2).
int16_t MuLawDecode(uint8_t code);
// n samples to n codes.
void MuLawEncodeBlock(const int16_t* in, int n, uint8_t* out);
