#pragma once

// Where a recording's sound goes: by its source time stamps relative to the file's first picture,
// held while it is ahead of the pictures, filled with silence where none came (media/AviSound
// writes it). Reader thread, under the context's record mutex.

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <vector>

#include "media/AviSound.h"

struct FFMpegContext;

namespace ztx::avi {

// Sound stamped further than this from the pictures runs on another clock: it is written as it
// comes.
constexpr int64_t kMaxAudioSkewUs = 5000000;
// Sound that came before a file's first picture is kept this long for it.
constexpr int64_t kLateSoundUs = 2000000;
// Sound may come this late behind its pictures (a starved sender, a busy reader, a link that
// holds data and lets it through in a burst): the stretch this recent is not filled with silence
// while sound may still come for it, and a file closed at a split waits as long (by the new
// file's picture stamps) for the sound of its last moments.
constexpr int64_t kSoundLateUs = 30000000;

// Sound stamps off by this much (a jittery clock) still meet the sound before them.
constexpr int64_t kStampJitterUs = 20000;

// Whether sound of the running recording still waits for the source's sender reports
// (media/SenderSync.h): it comes behind pictures written already, none of it placed yet.
bool SoundAwaitsReports(const FFMpegContext* ctx);
// The open recording's sound stream, written through the checked write.
AviSoundOut CurrentSound(FFMpegContext* ctx);
// Late sound of which `behind` samples fall where sound is written already (its stamps moved
// back): writes the rest at the end, or a coded frame late by no more than half of it; false
// when nothing of it goes in.
bool WriteWhatIsNotPast(FFMpegContext* ctx, const AviSoundOut& out, const AVPacket* pkt, int64_t behind);
int64_t SamplesAt(int rate, int64_t fileUs);
// Whether a file whose sound starts at stamp startUs takes whole, at its start, a coded frame
// stamped at (both on the pictures' clock): at a split, a frame the closed file leaves for the
// next must be one that file takes.
bool StartTakesFrame(int rate, int64_t startUs, int64_t at, int64_t samples);
// The time base of the source's sound stamps.
AVRational SoundStampBase(const FFMpegContext* ctx);
void DropHeldAudio(FFMpegContext* ctx);
// Writes the held sound that the pictures have reached, or all of it.
void ReleaseHeldAudio(FFMpegContext* ctx, bool all = false);
// Fills sound that stopped while the pictures go on (see the definition).
void KeepSoundWithPictures(FFMpegContext* ctx);
// Keeps the latest sound that came before the file's first picture.
void HoldBeforeFirstPicture(FFMpegContext* ctx, const AVPacket* pkt);
// One sound packet of the source into the open recording.
void RecordAudio(FFMpegContext* ctx, const AVPacket* pkt);
// The stamp the pictures' clock counts from (the file's first picture at 0).
int64_t PicturesOriginUs(const FFMpegContext* ctx);
// Puts a source sound packet on the pictures' clock across a move of the camera's clock or of the
// sound's own clock (see the definition): the packets to record now, in order, the caller's to
// free (none while it waits).
std::vector<AVPacket*> SoundOnPicturesClock(FFMpegContext* ctx, const AVPacket* pkt);
// The pictures' clock moved by shiftUs: the sound held ahead of them, stamped by the old clock,
// keeps its place on the new one and waits there for the pictures.
void MoveHeldSound(FFMpegContext* ctx, int64_t shiftUs);
// After a picture was written (clockMoved: its clock moved from originUs): the sound that waited
// for it, to record now, in order, the caller's to free.
std::vector<AVPacket*> SoundAfterPicture(FFMpegContext* ctx, bool clockMoved, int64_t originUs);
// Ends the sound of the file being closed at slot endSlot; returns its length in samples.
int64_t EndSound(FFMpegContext* ctx, int64_t endSlot, bool split);

}  // namespace ztx::avi
