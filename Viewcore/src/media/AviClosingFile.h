#pragma once

// Files closed at splits whose last sound may still come: the source sends the sound of a file's
// last moments after the key frame that starts the next, and a link or a starved sender can hold
// it back for longer than the next file lasts. Each file, complete in its pictures, rate and name,
// stays open for its own sound until that has come or the pictures are kSoundLateUs past its end;
// they are finished in the order they were closed. Reader thread, under the context's record mutex
// (the context's end and the stop take it too).

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct FFMpegContext;

struct AviClosingFile {
    AVFormatContext* oc = nullptr;  // null once finished ahead of its sound (kMaxClosingFiles)
    AVStream* audio = nullptr;
    int64_t audioSamples = 0;
    int freq = 0;
    int64_t baseSlot = 0;
    int64_t baseTsUs = 0;
    int64_t startTsUs = 0;     // the stamp its pictures start at
    int64_t endTsUs = 0;       // the stamp its pictures end at
    int64_t audioShiftUs = 0;  // the sound's own shift (FFMpegContext::nAudioShiftUs)
    int64_t endSamples = 0;    // its sound's length
    // The file itself: a trailer that finds no room ends it as a failed write does.
    int fd = -1;
    std::string path;  // its unfinished name, which it keeps until it is whole
    std::vector<uint8_t> videoKeys;
    // Gives it its finished name once it is whole (its trailer, or its mend, written); whole false:
    // mended, its index still waiting for room.
    std::function<void(bool whole)> named;
};

namespace ztx::avi {

// Files held open for their late sound at once, at most. Sound up to kSoundLateUs (30 s) late
// reaches every file of 3 s or more; with shorter files (splits asked for at key frames close
// together) the oldest is finished early, its missing sound silence, and the sound that still
// comes for it is left out rather than put into another file. Each held file keeps two
// descriptors.
constexpr size_t kMaxClosingFiles = 10;

// The sound due in the open recording ended at slot endSlot that got none of it, when the
// stream's sound came before and may still come for it (held back past the whole file) or waits
// for the sender reports; else 0.
int64_t SoundStillDue(const FFMpegContext* ctx, int64_t endSlot);
// Hands the open recording, ended at slot endSlot with soundEnd samples of sound due, over to
// the closing files (ctx->closing); the context's output is then free for the next file.
void KeepOpenForLateSound(FFMpegContext* ctx, int64_t endSlot, int64_t soundEnd);
// Fills the closing files' sound to the end of their pictures and finishes them, oldest first.
void FinishClosing(FFMpegContext* ctx);
// The pictures' clock moved by shiftUs within the open file (a camera clock set back, a
// re-sync): the closing files, which it follows without a hole, go on the new clock with it, so
// the sound the placement puts on that clock still finds its file.
void MoveClosingClock(FFMpegContext* ctx, int64_t shiftUs);
// A picture of the open file stamped us, on its slot: finishes the closing files whose sound can
// no longer come (the pictures kSoundLateUs past their end, or the open file begun on a clock
// moved back past them).
void FinishClosingBefore(FFMpegContext* ctx, int64_t us);
// Sound of the files closed at splits, which comes after the split's key frame: into the file
// its stamp belongs to. True when the packet went there whole (or belongs to a file finished
// early, whose sound is left out); *rest receives the part of a packet that reaches past that
// file's end (sampled sound only), for the file after it.
bool RouteToClosing(FFMpegContext* ctx, const AVPacket* pkt, AVPacket** rest);
// The paths the closing files still open were written under, oldest first.
std::vector<std::string> ClosingPaths(const FFMpegContext* ctx);

}  // namespace ztx::avi

// Names the file closed at a split that still waits for its sound, by the path it was written
// under, once it is whole: `named` runs on the thread that finishes it (under the context's record
// mutex) or on the mend worker. False when no such file is held (it is finished already).
bool FFMpegNameClosingAviWhenWhole(FFMpegContext* ctx, const std::string& path,
                                   std::function<void(bool whole)> named);
