/*
 * Finds where an AVI header keeps the fields an index writer later patches: the main header's
 * frame count, each stream's length and super index, the OpenDML header and the movi list.
 * ReadAviLayout walks the top-level chunks and passes the hdrl list to ReadHeaderList, which
 * recurses into each strl. Streams are appended in file order, and positions are absolute file
 * offsets.
 */
#include "media/AviLayout.h"

#include <algorithm>
#include <cstring>

namespace ztx::avi {

namespace {
// A super index as the muxer lays it out: 4 longs per entry, an index of indexes.
bool IsSuperIndex(int fd, int64_t at, uint32_t size) {
    uint8_t b[4];
    // After the chunk header come wLongsPerEntry (4, 16-bit little-endian), then sub-type 0 and
    // type 0: an index of indexes.
    return size >= kSuperIndexHead && ReadAt(fd, at + 8, b, 4) && b[0] == 4 && b[1] == 0 && b[2] == 0 &&
           b[3] == 0;
}

// Reads the header list: the main header's frame count, each stream's length field and where
// the OpenDML fields lie.
void ReadHeaderList(int fd, int64_t at, int64_t end, AviLayout* layout) {
    uint8_t h[20];
    while (at + 8 <= end && ReadAt(fd, at, h, 8)) {
        const uint32_t size = Le32(h + 4);
        const bool list = std::memcmp(h, "LIST", 4) == 0;
        const bool junk = std::memcmp(h, "JUNK", 4) == 0;
        if (std::memcmp(h, "avih", 4) == 0) {
            // dwTotalFrames lies 16 bytes into the avih data.
            layout->totalFramesAt = at + 8 + 16;
        } else if (list && ReadAt(fd, at + 8, h + 8, 4) && std::memcmp(h + 8, "strl", 4) == 0) {
            ReadHeaderList(fd, at + 12, at + 8 + size, layout);
        } else if ((list || junk) && size >= 16 && ReadAt(fd, at + 8, h + 8, 12) &&
                   std::memcmp(h + 8, "odmldmlh", 8) == 0) {
            // Holds the chunk start, so a JUNK here can become LIST, with the frame count at
            // odmlAt + 20, past "odml", "dmlh" and its size.
            layout->odmlAt = at;
        } else if ((junk || std::memcmp(h, "indx", 4) == 0) && !layout->streams.empty() &&
                   layout->streams.back().superAt < 0 && IsSuperIndex(fd, at, size)) {
            layout->streams.back().superAt = at;
            layout->streams.back().superSize = size;
        } else if (std::memcmp(h, "strh", 4) == 0) {
            uint8_t strh[48];
            if (size >= 48 && ReadAt(fd, at + 8, strh, sizeof strh)) {
                StreamHeader s;
                s.video = std::memcmp(strh, "vids", 4) == 0;
                // dwLength lies 32 bytes into the strh data and the sample size at 44, hence the
                // 48-byte minimum.
                s.lengthAt = at + 8 + 32;
                s.sampleSize = Le32(strh + 44);
                layout->streams.push_back(s);
            }
        }
        // Chunks are padded to even length: size 5 advances 14 bytes.
        at += 8 + size + (size & 1);
    }
}

}  // namespace

bool ReadAviLayout(int fd, int64_t fileSize, AviLayout* layout) {
    uint8_t h[12];
    if (!ReadAt(fd, 0, h, 12) || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "AVI ", 4) != 0) {
        return false;
    }
    int64_t at = 12;
    while (at + 12 <= fileSize && ReadAt(fd, at, h, 12)) {
        const uint32_t size = Le32(h + 4);
        if (std::memcmp(h, "LIST", 4) == 0 && std::memcmp(h + 8, "movi", 4) == 0) {
            layout->moviAt = at + 8;
            // Succeeds only once avih and at least one stream header were found.
            return layout->totalFramesAt >= 0 && !layout->streams.empty();
        }
        if (std::memcmp(h, "LIST", 4) == 0 && std::memcmp(h + 8, "hdrl", 4) == 0) {
            ReadHeaderList(fd, at + 12, std::min<int64_t>(at + 8 + size, fileSize), layout);
        }
        at += 8 + size + (size & 1);
    }
    // No movi list before the file's end.
    return false;
}

}  // namespace ztx::avi
