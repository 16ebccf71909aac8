#pragma once

// Where an AVI file's header keeps what its end fills in: the frame counts, each stream's
// length, the OpenDML super indexes and header the muxer reserves, and the chunk list. Read by
// the mend of a cut file and by the writer's own index. Plain file access.

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace ztx::avi {

inline uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// The errno of the last read that failed on this thread (not one that met the file's end): a mend
// that met one writes nothing.
inline thread_local int t_readError = 0;

inline bool ReadAt(int fd, int64_t at, void* buf, size_t n) {
    const ssize_t got = ::pread(fd, buf, n, at);
    if (got < 0) {
        t_readError = errno;
    }
    return got == static_cast<ssize_t>(n);
}

// Where a stream's header fields lie, and how its length is counted.
struct StreamHeader {
    int64_t lengthAt = -1;  // strh dwLength; dwSuggestedBufferSize follows it
    bool video = false;
    uint32_t sampleSize = 0;  // strh dwSampleSize: sound counted in bytes / sampleSize
    int64_t chunks = 0;
    int64_t bytes = 0;
    // The OpenDML super index the muxer reserves (a "JUNK" until a second RIFF piece begins): one
    // entry per piece, pointing at that piece's own index.
    int64_t superAt = -1;  // its chunk id
    uint32_t superSize = 0;
    std::vector<uint8_t> pieceIndex;  // ix## entries of the chunks of the last piece so far
    int64_t pieceChunks = 0;
    int64_t pieceBytes = 0;
};

struct AviLayout {
    int64_t totalFramesAt = -1;  // avih dwTotalFrames
    int64_t odmlAt = -1;         // the OpenDML header list (a "JUNK" until the muxer's trailer)
    std::vector<StreamHeader> streams;
    int64_t moviAt = -1;  // the "movi" type word; the index counts its offsets from it
};

constexpr uint32_t kSuperIndexHead = 24;  // wLongsPerEntry .. dwReserved[3]
constexpr uint32_t kSuperIndexEntry = 16;
constexpr uint32_t kPieceIndexHead = 24;

// Reads the header of the file open at fd (fileSize bytes) up to its chunk list; false when it
// is no AVI this writer makes.
bool ReadAviLayout(int fd, int64_t fileSize, AviLayout* layout);

}  // namespace ztx::avi
