#pragma once

// A seam for tests: a function called on a decoder thread for each picture it withholds because a
// frame step has not reached its target yet, with the picture's frame number, so a test can hold
// the decoder in the middle of a step. Set it while no file plays.

#include <cstdint>

struct FFMpegContext;
using StepPictureHook = void (*)(FFMpegContext* ctx, int64_t frameNo);
void SetStepPictureHook(StepPictureHook hook);
