#pragma once

// A file closed at a split whose last sound may still come: the source sends the sound of a
// file's last moments after the key frame that starts the next, so the file, complete in its
// pictures, rate and name, stays open for that sound. Reader thread, under the context's record
// mutex (the context's end and the stop take it too).

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>
#include <vector>

struct FFMpegContext;

struct AviClosingFile {
    AVFormatContext* oc = nullptr;
    AVStream* audio = nullptr;
    int64_t audioSamples = 0;
    int freq = 0;
    int64_t baseSlot = 0;
    int64_t baseTsUs = 0;
    int64_t endTsUs = 0;       // the stamp its pictures end at
    int64_t audioShiftUs = 0;  // the sound's own shift (FFMpegContext::nAudioShiftUs)
    int64_t endSamples = 0;    // its sound's length
    // The file itself, whatever its name by then: a trailer that finds no room ends it as a
    // failed write does.
    int fd = -1;
    std::string path;
    std::vector<uint8_t> videoKeys;
};

namespace ztx::avi {

// Hands the open recording, ended at slot endSlot with soundEnd samples of sound due, over to
// the closing file (ctx->pClosing); the context's output is then free for the next file.
void KeepOpenForLateSound(FFMpegContext* ctx, int64_t endSlot, int64_t soundEnd);
// Fills the closing file's sound to the end of its pictures and finishes it.
void FinishClosing(FFMpegContext* ctx);
// Sound of the file closed at a split, which comes after the split's key frame: into that file,
// by its stamp. True when the packet went there whole; *rest receives the part of a packet that
// reaches past the file's end (sampled sound only).
bool RouteToClosing(FFMpegContext* ctx, const AVPacket* pkt, AVPacket** rest);

}  // namespace ztx::avi
