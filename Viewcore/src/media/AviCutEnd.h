#pragma once

// Ends an AVI file whose writing failed part-way (a full disk): the chunks wholly on disk stay,
// what was cut short goes, the header's sizes and counts describe what stays, and the index is
// appended. When even the index finds no room, readers find the chunks by scanning until
// FFMpegRetryPendingAviIndexes has written it. Plain file access, no media library.

#include <cstdint>
#include <string>
#include <vector>

struct AviCutEnd {
    int64_t videoChunks = 0;  // video slots the file holds, empty ones included
    int64_t pictures = 0;     // video chunks that hold a picture
    bool indexed = false;
};

// videoKeys: whether each picture written was a key frame, in the order written. False when the
// file holds no usable header.
bool FFMpegEndFailedAvi(const char* path, const std::vector<uint8_t>& videoKeys, AviCutEnd* out);
// Appends the indexes that found no room before where there is room now; any thread.
void FFMpegRetryPendingAviIndexes();
// Files still waiting for their index.
int FFMpegPendingAviIndexes();
// Their paths as they are named now; any thread.
std::vector<std::string> FFMpegPendingAviIndexFiles();
