#pragma once

// A recording's slot clock: each picture sits at the slot of its source time stamp, counted from
// the file's first picture; the muxer fills skipped slots with empty chunks (the picture held).
// Slots are 10 ms (nSlotFreq, 100 x slots per second, is set at the file's first stamped
// picture). Reader thread, under the context's record mutex.

extern "C" {
#include <libavcodec/packet.h>
}

#include <cstdint>

struct FFMpegContext;

namespace ztx::avi {

// The rate the file's header gets: its slot rate, or for a source without stamps the rate its
// counted pictures had over the sound or the elapsed time.
int CurrentFreq(const FFMpegContext* ctx, int64_t now);
// A packet's source time stamp in microseconds, INT64_MIN when it has none.
int64_t StampUs(const FFMpegContext* ctx, const AVPacket* pkt, int streamIndex);
// The open deadline: a step longer than it is no frame interval.
int64_t MaxStepUs();
// A stamp further ahead than this is a clock set anew, not a stretch without pictures.
constexpr int64_t kClockLeapUs = 3600LL * 1000000;
// The length of a slot.
int64_t SlotUs();
// The slot of a stamp by a file's clock, to the nearest.
int64_t SlotOf(int freq, int64_t baseSlot, int64_t baseTsUs, int64_t us);
// Microseconds from a file's first picture to a stamp, by the file's clock.
int64_t FileUs(int freq, int64_t baseSlot, int64_t baseTsUs, int64_t us);
int64_t CurrentFileUs(const FFMpegContext* ctx, int64_t us);
// Learns the stream's normal frame interval from a video packet's stamp.
void NoteStreamStamp(FFMpegContext* ctx, const AVPacket* pkt);
// Whether a picture's stamp moves the file's clock to a new base (see NextVideoSlot).
bool MovesClock(const FFMpegContext* ctx, const AVPacket* pkt);
// The slot of the picture being written (moves the clock on).
int64_t NextVideoSlot(FFMpegContext* ctx, const AVPacket* pkt);
// The last slot of a file closed now (see the definition).
int64_t EndSlot(const FFMpegContext* ctx);

}  // namespace ztx::avi
