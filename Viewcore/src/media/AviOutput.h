#pragma once

// The AVI output of a recording: its streams as readers expect them, and the checked write that
// notices a failure of the file itself. Called under the context's record mutex (the recovery
// remux, on its own thread, uses only the parameter helpers).

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>

struct FFMpegContext;

namespace ztx::avi {

// Video time stamps are slots; the header's rate is patched in once the slot interval is known.
constexpr AVRational kAviVideoTimeBase{100, 2499};

// The FourCC readers expect for a video codec, 0 for one the engine does not record.
uint32_t AviVideoFourCC(AVCodecID id);
// Audio parameters as an AVI header must describe them.
void SetAviAudioParams(AVCodecParameters* par);
// The recording's streams, from the source's parameters; null when the source has none usable.
AVStream* AddAviVideoStream(FFMpegContext* ctx, AVFormatContext* oc);
AVStream* AddAviAudioStream(FFMpegContext* ctx, AVFormatContext* oc);
void CloseFormat(AVFormatContext* oc);
// Closes and frees the open recording's output (not its trailer).
void FreeOutput(FFMpegContext* ctx);
// The recording's sound rate, 0 without sound.
int AudioSampleRate(const FFMpegContext* ctx);
// Notes a failure of the file itself (a full disk); a packet the muxer refused is only traced.
void NoteWriteFailure(FFMpegContext* ctx, int error);
// Writes one packet into the open recording; false when it failed.
bool WriteOne(FFMpegContext* ctx, AVPacket* out);

}  // namespace ztx::avi
