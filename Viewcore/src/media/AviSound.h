#pragma once

// A recording's sound stream as the AVI writer fills it: one continuous stream from the file's
// first picture, each packet at the sample its source time stamp gives, the stretches without
// sound filled with the codec's silence (G.711 its silence byte, PCM zeros, AAC a silent frame
// made once by FFmpeg's own encoder). Called under the context's record mutex.

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>

struct FFMpegContext;

struct AviSoundOut {
    AVFormatContext* oc = nullptr;
    AVStream* st = nullptr;
    int64_t* samples = nullptr;  // the samples written so far: where the next packet goes
    // Writes one packet into oc (the open file's checked write, or a plain one).
    void (*write)(FFMpegContext* ctx, AVFormatContext* oc, AVPacket* pkt) = nullptr;
};

// Samples one source packet holds.
int64_t AviSoundPacketSamples(const FFMpegContext* ctx, const AVStream* st, const AVPacket* pkt);
// Writes a source packet at the cursor.
void AviWriteSound(FFMpegContext* ctx, const AviSoundOut& out, const AVPacket* pkt);
// Writes about `samples` of silence (AAC in whole frames, to the nearest); nothing for a codec
// whose silence is unknown.
void AviWriteSilence(FFMpegContext* ctx, const AviSoundOut& out, int64_t samples);
// Writes a source packet at sample `target`: a stretch without sound before it is filled with
// silence; a packet whose place was passed already goes at the cursor, late (a few ms of
// jitter in the stamps neither fill nor shift it).
void AviPlaceSound(FFMpegContext* ctx, const AviSoundOut& out, const AVPacket* pkt, int64_t target);
// Splits a source packet of sampled sound (G.711, PCM) after `samples` samples: head and tail
// (allocated, stamped in the source's time base srcTb) share its data. False for other codecs
// or a cut outside the packet.
bool AviSplitSound(const AVStream* st, AVRational srcTb, const AVPacket* pkt, int64_t samples,
                   AVPacket** head, AVPacket** tail);
// Fills the stream with silence up to sample `end` (to the nearest AAC frame).
void AviFillSoundTo(FFMpegContext* ctx, const AviSoundOut& out, int64_t end);
