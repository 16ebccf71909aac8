#include "media/PictureUnits.h"

#include <cstring>

namespace {
// Kept bytes beyond this are no delimiter or parameter set: packets then pass as they come.
constexpr size_t kMaxHeld = 1 << 20;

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
}  // namespace

bool PacketHoldsPicture(AVCodecID codec, const uint8_t* data, int size) {
    if ((codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC) || data == nullptr || size <= 0) {
        return size > 0;
    }
    const auto n = static_cast<size_t>(size);
    if (StartCode(data, n) == 0) {
        return true;  // length-prefixed or unknown: not ours to judge
    }
    for (size_t i = 0; i + 3 < n; ++i) {
        const size_t sc = StartCode(data + i, n - i);
        if (sc == 0) {
            continue;
        }
        i += sc;
        if (i < n && IsVcl(codec, data[i])) {
            return true;
        }
    }
    return false;
}

bool CPictureUnits::Pass(AVCodecID codec, AVPacket* pkt) {
    if (!PacketHoldsPicture(codec, pkt->data, pkt->size)) {
        if (m_held.size() + static_cast<size_t>(pkt->size) <= kMaxHeld) {
            m_held.insert(m_held.end(), pkt->data, pkt->data + pkt->size);
            return false;
        }
        m_held.clear();
        return true;
    }
    if (m_held.empty()) {
        return true;
    }
    AVPacket* merged = av_packet_alloc();
    if (merged == nullptr || av_new_packet(merged, static_cast<int>(m_held.size()) + pkt->size) < 0 ||
        av_packet_copy_props(merged, pkt) < 0) {
        av_packet_free(&merged);
        m_held.clear();
        return true;
    }
    std::memcpy(merged->data, m_held.data(), m_held.size());
    std::memcpy(merged->data + m_held.size(), pkt->data, static_cast<size_t>(pkt->size));
    av_packet_unref(pkt);
    av_packet_move_ref(pkt, merged);
    av_packet_free(&merged);
    m_held.clear();
    return true;
}
