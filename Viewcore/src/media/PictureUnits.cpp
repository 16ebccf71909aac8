#include "media/PictureUnits.h"

#include <algorithm>
#include <cstring>

namespace {
// Kept bytes beyond this are no delimiter or parameter set: packets then pass as they come.
constexpr size_t kMaxHeld = 1 << 20;
// A picture grown past this is passed on as it is.
constexpr int kMaxPicture = 32 << 20;

bool IsVcl(AVCodecID codec, uint8_t header) {
    if (codec == AV_CODEC_ID_H264) {
        const int type = header & 0x1f;
        return type >= 1 && type <= 5;
    }
    const int type = (header >> 1) & 0x3f;
    return type <= 31;
}

// Length of the start code at p (3 or 4 bytes), 0 when there is none.
size_t StartCode(const uint8_t* p, size_t left) {
    if (left >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) {
        return 3;
    }
    if (left >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) {
        return 4;
    }
    return 0;
}

bool JoinedCodec(AVCodecID codec) {
    return codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC;
}

struct Slices {
    int count = 0;
    bool startsPicture = false;  // the first slice is the first of its picture
};

// The slices of an Annex B packet. A picture's first slice says so in the first bit after the
// NAL header, as the decoders' own frame splitting reads it: first_mb_in_slice 0 is the
// Exp-Golomb code "1", HEVC's first_slice_segment_in_pic_flag is that bit. A slice cut before
// that bit starts nothing.
Slices CountSlices(AVCodecID codec, const uint8_t* data, size_t n) {
    const size_t headerBytes = codec == AV_CODEC_ID_H264 ? 1 : 2;
    Slices s;
    for (size_t i = 0; i + 3 < n; ++i) {
        const size_t sc = StartCode(data + i, n - i);
        if (sc == 0) {
            continue;
        }
        i += sc;
        if (i >= n || !IsVcl(codec, data[i])) {
            continue;
        }
        if (s.count++ == 0) {
            s.startsPicture = i + headerBytes < n && (data[i + headerBytes] & 0x80) != 0;
        }
    }
    return s;
}

// A packet of the held bytes followed by pkt's data, with pkt's properties; nullptr without memory.
AVPacket* Prefixed(const std::vector<uint8_t>& held, AVPacket* pkt) {
    AVPacket* out = av_packet_alloc();
    if (out == nullptr) {
        return nullptr;
    }
    if (held.empty()) {
        av_packet_move_ref(out, pkt);
        return out;
    }
    if (av_new_packet(out, static_cast<int>(held.size()) + pkt->size) < 0 ||
        av_packet_copy_props(out, pkt) < 0) {
        av_packet_free(&out);
        return nullptr;
    }
    std::memcpy(out->data, held.data(), held.size());
    std::memcpy(out->data + held.size(), pkt->data, static_cast<size_t>(pkt->size));
    av_packet_unref(pkt);
    return out;
}

// Appends the held bytes and pkt's data to picture; false without memory.
bool Append(AVPacket* picture, const std::vector<uint8_t>& held, const AVPacket* pkt) {
    const int before = picture->size;
    if (av_grow_packet(picture, static_cast<int>(held.size()) + pkt->size) < 0) {
        return false;
    }
    if (!held.empty()) {
        std::memcpy(picture->data + before, held.data(), held.size());
    }
    std::memcpy(picture->data + before + held.size(), pkt->data, static_cast<size_t>(pkt->size));
    return true;
}
}  // namespace

bool PacketHoldsPicture(AVCodecID codec, const uint8_t* data, int size) {
    if (!JoinedCodec(codec) || data == nullptr || size <= 0) {
        return size > 0;
    }
    const auto n = static_cast<size_t>(size);
    if (StartCode(data, n) == 0) {
        return true;  // length-prefixed or unknown: not ours to judge
    }
    return CountSlices(codec, data, n).count > 0;
}

CPictureUnits::~CPictureUnits() {
    av_packet_free(&m_picture);
    for (Out& o : m_ready) {
        av_packet_free(&o.pkt);
    }
}

void CPictureUnits::Ready(AVPacket* pkt, int64_t cameMs, Use use) {
    if (pkt != nullptr) {
        m_ready.push_back({pkt, cameMs, use});
    }
}

void CPictureUnits::Finish(bool learn) {
    if (m_picture == nullptr) {
        return;
    }
    if (learn) {
        m_wholeSlices = std::max(m_wholeSlices, m_slices);
    }
    m_lastPts = m_picture->pts;
    m_lastSlices = m_slices;
    Ready(m_picture, m_pictureCame, m_shown ? kRecord : kShowAndRecord);
    m_picture = nullptr;
    m_slices = 0;
    m_shown = false;
}

// The display gets the picture now, sharing its data; the recording gets it when it is known
// whole, with whatever rest still comes.
void CPictureUnits::ShowEarly() {
    AVPacket* shown = av_packet_clone(m_picture);
    if (shown == nullptr) {
        Finish(true);  // no memory to share it: both take it as it is
        return;
    }
    Ready(shown, m_pictureCame, kShow);
    m_shown = true;
}

void CPictureUnits::End() {
    if (m_shown) {
        Finish(false);
    }
    m_held.clear();
}

// Ends the picture being joined and passes pkt on whole, after it.
void CPictureUnits::PassAsItIs(AVPacket* pkt, int64_t cameMs) {
    Finish(false);
    AVPacket* out = av_packet_alloc();
    if (out != nullptr) {
        av_packet_move_ref(out, pkt);
    }
    Ready(out, cameMs, kShowAndRecord);
    av_packet_unref(pkt);
}

void CPictureUnits::Put(AVCodecID codec, AVPacket* pkt, int64_t cameMs) {
    const auto n = static_cast<size_t>(std::max(pkt->size, 0));
    if (!JoinedCodec(codec) || pkt->data == nullptr || StartCode(pkt->data, n) == 0) {
        PassAsItIs(pkt, cameMs);
        return;
    }
    const Slices s = CountSlices(codec, pkt->data, n);
    if (s.count == 0) {
        if (m_held.size() + n <= kMaxHeld) {
            m_heldCame = m_held.empty() ? cameMs : m_heldCame;
            m_held.insert(m_held.end(), pkt->data, pkt->data + n);
            av_packet_unref(pkt);
            return;
        }
        m_held.clear();
        PassAsItIs(pkt, cameMs);
        return;
    }
    if (!m_started && !s.startsPicture) {
        // The rest of a picture whose start came before us: nothing can show it.
        m_held.clear();
        av_packet_unref(pkt);
        return;
    }
    m_started = true;
    const bool otherStamp = m_picture != nullptr && m_picture->pts != AV_NOPTS_VALUE &&
                            pkt->pts != AV_NOPTS_VALUE && m_picture->pts != pkt->pts;
    if (m_picture != nullptr && !s.startsPicture && !otherStamp) {
        if (Append(m_picture, m_held, pkt)) {
            m_slices += s.count;
            m_picture->flags |= pkt->flags & (AV_PKT_FLAG_KEY | AV_PKT_FLAG_CORRUPT);
            if (m_picture->pts == AV_NOPTS_VALUE) {
                m_picture->pts = pkt->pts;
                m_picture->dts = pkt->dts;
            }
            m_held.clear();
            av_packet_unref(pkt);
            if (m_picture->size > kMaxPicture) {
                Finish(false);
            } else if (!m_shown && m_slices >= m_wholeSlices && m_wholeSlices > 0) {
                ShowEarly();
            }
            return;
        }
        Finish(false);  // no memory to join: the parts go on as they are
    }
    if (m_picture == nullptr && !s.startsPicture && m_wholeSlices > 0 &&
        (pkt->pts == AV_NOPTS_VALUE || pkt->pts == m_lastPts)) {
        // The rest of a picture already passed on: whole pictures have more slices than that one.
        m_wholeSlices = m_lastSlices + s.count;
    }
    Finish(true);
    m_picture = Prefixed(m_held, pkt);
    m_pictureCame = m_held.empty() ? cameMs : m_heldCame;
    m_held.clear();
    av_packet_unref(pkt);
    m_slices = m_picture != nullptr ? s.count : 0;
    if (m_picture != nullptr && m_wholeSlices > 0 && m_slices >= m_wholeSlices) {
        ShowEarly();
    }
}

bool CPictureUnits::Take(AVPacket* pkt, Use* use, int64_t* cameMs) {
    if (m_ready.empty()) {
        return false;
    }
    Out front = m_ready.front();
    m_ready.pop_front();
    av_packet_move_ref(pkt, front.pkt);
    av_packet_free(&front.pkt);
    *use = front.use;
    if (cameMs != nullptr) {
        *cameMs = front.cameMs;
    }
    return true;
}
