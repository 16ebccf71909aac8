#pragma once

// Which video packets hold picture data, and the joining of a live source's packets into whole
// pictures (access units). A camera may send a picture in several packets: slices or tiles
// apart, parameter sets repeated before each slice of a key picture (RTP payloaders do so), a
// P2P device sending a picture in several frames. A decoder given such a part on its own takes
// it for a damaged picture, and a recording would hold it in slots of its own. Reader threads
// only.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <deque>
#include <vector>

// Whether the packet holds a coded slice. H.264 and HEVC in Annex B form are read NAL unit by NAL
// unit; any other codec or form counts as a picture.
bool PacketHoldsPicture(AVCodecID codec, const uint8_t* data, int size);

class CPictureUnits {
public:
    CPictureUnits() = default;
    ~CPictureUnits();
    CPictureUnits(const CPictureUnits&) = delete;
    CPictureUnits& operator=(const CPictureUnits&) = delete;

    // Takes the packet's data (pkt is left blank). H.264 and HEVC in Annex B form:
    // - units without picture data (delimiters, parameter sets, SEI) go in front of the slice
    //   after them, so a cut last unit of a dying source is never passed on;
    // - a slice that is not the first of its picture (first_mb_in_slice above 0, HEVC's
    //   first_slice_segment_in_pic_flag clear) under the same time stamp is joined to the
    //   picture before it; the joined picture keeps the stamps and flags of its first part;
    // - slices before the first one that starts a picture are dropped (the start was missed).
    // A picture is known whole when the next one starts: it is then ready for the recording and,
    // unless it was shown already, the display. It is shown at once when it holds as many slices
    // as the source's whole pictures have had, so live view of a source that sends whole
    // pictures is not held back; a rest that comes after that joins the recording's picture
    // only (a decoder given a lone rest takes it for a picture of its own). Other codecs and
    // forms pass as they come, for both.
    // cameMs: when it was read; a joined picture came when its first part did.
    void Put(AVCodecID codec, AVPacket* pkt, int64_t cameMs = 0);
    // The stream ended: a picture already shown is taken as whole and goes to the recording; one
    // not shown may be cut and is dropped.
    void End();

    // Who a ready packet is for.
    enum Use : uint8_t { kShow = 1, kRecord = 2, kShowAndRecord = kShow | kRecord };
    // Moves the next ready packet into pkt (blank on entry), who it is for into use, and when it
    // came into cameMs; false when none is ready.
    bool Take(AVPacket* pkt, Use* use, int64_t* cameMs = nullptr);

private:
    struct Out {
        AVPacket* pkt;
        int64_t cameMs;
        Use use;
    };
    void Ready(AVPacket* pkt, int64_t cameMs, Use use);
    void Finish(bool learn);
    void ShowEarly();
    void PassAsItIs(AVPacket* pkt, int64_t cameMs);

    std::vector<uint8_t> m_held;         // units without picture data, waiting for a slice
    int64_t m_heldCame = 0;              // when the first of them came
    AVPacket* m_picture = nullptr;       // the picture being joined
    int64_t m_pictureCame = 0;
    int m_slices = 0;                    // its slices so far
    bool m_shown = false;                // it went to the display before it was known whole
    bool m_started = false;              // a picture's first slice has come
    int m_wholeSlices = 0;               // most slices a picture has had; 0 until a picture ended
    int64_t m_lastPts = AV_NOPTS_VALUE;  // stamp and slices of the last picture passed on
    int m_lastSlices = 0;
    std::deque<Out> m_ready;
};
