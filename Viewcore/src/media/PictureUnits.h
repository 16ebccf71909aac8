#pragma once

// Which video packets hold picture data, and the hold that keeps a packet without any (only
// parameter sets, SEI, delimiters) off its own: when a source dies, the demuxer hands over the
// start of the next picture it had collected, such as a lone access unit delimiter, which no
// reader can decode. Reader threads only.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <vector>

// Whether the packet holds a coded slice. H.264 and HEVC in Annex B form are read NAL unit by NAL
// unit; any other codec or form counts as a picture.
bool PacketHoldsPicture(AVCodecID codec, const uint8_t* data, int size);

class CPictureUnits {
public:
    // False for a packet without picture data: its bytes are kept and put in front of the next
    // packet that holds a picture (rewritten in place, keeping that packet's stamps and flags),
    // to which they belong. So nothing mid-stream is lost and a cut last unit is never passed on.
    bool Pass(AVCodecID codec, AVPacket* pkt);

private:
    std::vector<uint8_t> m_held;
};
