#pragma once

// The video rate field of an AVI file's header (100 x slots per second with the writer's scale
// of 100), read and patched in place: the writer stores the rate once a second so a file cut by
// a crash plays at its own pace. Plain file access; any thread.

#include <cstdint>

namespace ztx::avi {

// The rate the file's header holds (100 x frames per second), 0 when unknown.
int ReadVideoFreq(const char* path);
void PatchVideoFreq(const char* path, int freq);
// The length a finished name gives a file of `slots` video slots at header rate freq: the whole
// seconds it spans, plus one.
int NameSeconds(int64_t slots, int freq);

}  // namespace ztx::avi
