#pragma once

// The index of a recording, kept on disk as it is made: FFmpeg's AVI muxer holds an entry for
// every chunk in memory until its trailer (16 bytes for each 10 ms slot, empty ones included),
// which grows with the file's length. Once the header is written the muxer writes the chunks as
// to a stream (no index, no RIFF pieces); these functions note each chunk's entry in a file of
// their own beside the recording, begin a new RIFF piece past 1 GB with that piece's OpenDML
// index, and end the file as the muxer's trailer would: idx1, the OpenDML header and counts,
// each stream's length and largest chunk. Same thread as the output's other writes.

extern "C" {
#include <libavformat/avformat.h>
}

namespace ztx::avi {

// Takes over the index of an output whose header was just written to oc->url. False when the
// header cannot be read back: the muxer then keeps its own index.
bool BeginOwnIndex(AVFormatContext* oc);
// av_write_frame, with the chunks it wrote noted in the index.
int WriteIndexedFrame(AVFormatContext* oc, AVPacket* pkt);
// av_write_trailer for an output whose index is its own; below 0 when the end did not reach the
// file whole (no room, or an index entry lost: the file is then ended from its chunks).
int WriteIndexedTrailer(AVFormatContext* oc);
// Frees the index of an output about to be freed.
void EndOwnIndex(AVFormatContext* oc);

}  // namespace ztx::avi

// Called at the start of every trailer with the file's name: tests stand in a slow disk with it.
void FFMpegSetAviTrailerHook(void (*hook)(const char* path));
