#pragma once

// Ends an AVI file whose writing failed part-way (a full disk): the chunks wholly on disk stay,
// what was cut short goes, the header's sizes and counts describe what stays, and the index is
// appended. When even the index finds no room, readers find the chunks by scanning until
// FFMpegRetryPendingAviIndexes has written it. Plain file access, no media library.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AviCutEnd {
    int64_t videoChunks = 0;    // video slots the file holds, empty ones included
    int64_t pictures = 0;       // video chunks that hold a picture
    bool indexed = false;       // whole: sizes and index on disk
    bool waitsForRoom = false;  // sizes set, the index appended once there is room
    // Minus errno of an open or a read that failed (out of descriptors, a disk error): nothing was
    // written, the file is as it was and may be tried again. 0 otherwise.
    int error = 0;
};

// videoKeys: whether each picture written was a key frame, in the order written. False when the
// file holds no usable header, or could not be read (out->error).
bool FFMpegEndFailedAvi(const char* path, const std::vector<uint8_t>& videoKeys, AviCutEnd* out);
// The same with each picture's kind read from its data (size bytes, padded as decoders need):
// a file cut by a crash, whose key frames nothing noted.
bool FFMpegEndFailedAviKeyedBy(const char* path, const std::function<bool(const uint8_t*, size_t)>& isKey,
                               AviCutEnd* out);
// The same through a descriptor open for reading and writing, which it takes over (a file whose
// name may change meanwhile); path names it in the log.
bool FFMpegEndFailedAviFd(int fd, const char* path, const std::vector<uint8_t>& videoKeys, AviCutEnd* out);
// What a recording's header says of it, from a few reads near its start and one per RIFF piece:
// whether the writer's sizes and index reached it (a file the muxer's trailer or a mend ended).
enum class AviWholeness { kWhole, kNotWhole, kNotAvi, kUnreadable };
AviWholeness FFMpegAviWholeness(const char* path);
// Called at the start of every mend with the file's name: tests stand in a slow disk with it.
void FFMpegSetAviMendHook(void (*hook)(const char* path));
// Appends the indexes that found no room before where there is room now; any thread.
void FFMpegRetryPendingAviIndexes();
// Files still waiting for their index.
int FFMpegPendingAviIndexes();
// Where those files are now (their names may have changed since).
std::vector<std::string> FFMpegPendingAviIndexPaths();
