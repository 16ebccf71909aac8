#include "media/AviHeader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "media/FFMpegContext.h"
#include "os/Os.h"

namespace ztx::avi {

namespace {
constexpr int kAviHeaderBytes = 136;

// Finds the video stream header's rate field in the first bytes of an AVI file.
int FindVideoRateOffset(const uint8_t* h, int n) {
    for (int i = 0; i + 8 + 28 <= n; ++i) {
        if (std::memcmp(h + i, "strh", 4) == 0 && std::memcmp(h + i + 8, "vids", 4) == 0) {
            return i + 8 + 24;
        }
    }
    return -1;
}

// Where the video stream's rate field lies in the first n bytes of an AVI file, -1 when unknown.
int VideoRateOffset(const uint8_t* head, size_t n) {
    int off = n >= kAviHeaderBytes ? 132 : -1;
    if (off >= 0 && !(std::memcmp(head + 112 - 4, "vids", 4) == 0)) {
        // Audio first: the video stream header comes later.
        off = FindVideoRateOffset(head, static_cast<int>(n));
    }
    return off;
}
}  // namespace

// The rate the writer stored (100 x frames per second), 0 when unknown.
int ReadVideoFreq(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return 0;
    }
    uint8_t head[1024];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const int off = VideoRateOffset(head, n);
    if (off < 4) {
        return 0;
    }
    const auto le32 = [&](int at) {
        return static_cast<uint32_t>(head[at] | head[at + 1] << 8 | head[at + 2] << 16) |
               static_cast<uint32_t>(head[at + 3]) << 24;
    };
    // Our writer keeps the scale at 100; other writers' files are read by their own scale.
    const uint32_t scale = le32(off - 4);
    const uint64_t freq = scale > 0 ? static_cast<uint64_t>(le32(off)) * 100 / scale : 0;
    return freq <= 300000 ? static_cast<int>(freq) : 0;
}

void PatchVideoFreq(const char* path, int freq) {
    FILE* f = std::fopen(path, "r+b");
    if (f == nullptr) {
        return;
    }
    uint8_t head[1024];
    const size_t n = std::fread(head, 1, sizeof head, f);
    const int off = VideoRateOffset(head, n);
    if (off >= 0) {
        for (int i = 0; i < 4; ++i) {
            head[off + i] = static_cast<uint8_t>(static_cast<uint32_t>(freq) >> (8 * i));
        }
        std::fseek(f, off, SEEK_SET);
        std::fwrite(head + off, 1, 4, f);
    }
    std::fclose(f);
}

int NameSeconds(int64_t slots, int freq) {
    return freq > 0 ? static_cast<int>(slots * 100 / freq + 1) : 0;
}

}  // namespace ztx::avi

int FFMpegComputeVideoFreq(int64_t frames, int64_t elapsedMs, int64_t audioSamples, int audioRate,
                           int64_t videoSteps, int64_t videoStepUs) {
    int64_t freq = 24;
    if (videoSteps > 0 && videoStepUs > 0) {
        // The time the frames stand for, not the time the file was open nor the sound's: a
        // source that stalls, or whose video comes in a burst or its sound with gaps, keeps its
        // own pace instead of turning into slow or fast motion.
        freq = videoSteps * 100000000 / videoStepUs;
    } else if (audioSamples > 0 && audioRate > 0) {
        freq = frames * 100 * audioRate / audioSamples;
    } else if (elapsedMs > 0) {
        freq = frames * 100000 / elapsedMs;
    }
    if (freq < 1 || freq > 300000) {
        OsDebugPrint("Recording rate %lld out of range: stored as 30 fps", static_cast<long long>(freq));
        freq = 3000;
    }
    return static_cast<int>(freq);
}
