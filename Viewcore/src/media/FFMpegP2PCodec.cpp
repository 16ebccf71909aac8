#include <algorithm>
#include <cstring>

#include "P2PSdk.h"
#include "media/FFMpegP2P.h"

AVCodecID P2PVideoCodecFromValue(int value) {
    switch (value) {
        case MEDIA_CODEC_VIDEO_MPEG4:
            return AV_CODEC_ID_MPEG4;
        case MEDIA_CODEC_VIDEO_H264:
            return AV_CODEC_ID_H264;
        case MEDIA_CODEC_VIDEO_MJPEG:
            return AV_CODEC_ID_MJPEG;
        case MEDIA_CODEC_VIDEO_HEVC:
            return AV_CODEC_ID_HEVC;
        default:
            // Devices that send other values send H.264.
            return AV_CODEC_ID_H264;
    }
}

AVCodecID P2PAudioCodecFromValue(int value) {
    switch (value) {
        case MEDIA_CODEC_AUDIO_PCMU:
            return AV_CODEC_ID_PCM_MULAW;
        case MEDIA_CODEC_AUDIO_PCMA:
            return AV_CODEC_ID_PCM_ALAW;
        case MEDIA_CODEC_AUDIO_AAC:
            return AV_CODEC_ID_AAC;
        default:
            return AV_CODEC_ID_NONE;
    }
}

int64_t P2PAudioBlockSamples(int codecValue, int bytes) {
    // G.711 is one byte per sample (mono); AAC blocks are timed by their frame size instead.
    if (codecValue == MEDIA_CODEC_AUDIO_PCMU || codecValue == MEDIA_CODEC_AUDIO_PCMA)
        return bytes > 0 ? bytes : 0;
    return 0;
}

int P2PFrameIsKey(int codecValue, const uint8_t* d, size_t size) {
    switch (codecValue) {
        case MEDIA_CODEC_VIDEO_H264:
        case MEDIA_CODEC_VIDEO_HEVC:
            break;
        default:
            // MPEG-4 part 2, Motion JPEG and values no table names: every frame stands alone.
            return 1;
    }
    // The first slice unit after a four-byte start code decides.
    for (size_t i = 0; i + 4 < size; ++i) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 0 || d[i + 3] != 1)
            continue;
        const uint8_t nal = d[i + 4];
        if (codecValue == MEDIA_CODEC_VIDEO_H264) {
            if ((nal & 0x1F) == 5)
                return 1;
            if ((nal & 0x1F) == 1)
                return 0;
        } else {
            if ((nal & 0x7E) == 0x26)
                return 1;
            if ((nal & 0x7E) == 0x02)
                return 0;
        }
        i += 3;
    }
    return 0;
}

bool P2PJpegHasSegments(const uint8_t* d, size_t size) {
    constexpr size_t kHeader = 613;
    if (size <= kHeader || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    // Walks the header the way the rewrite does: after the first table it resumes at byte 574.
    bool dqt = false, sof = false;
    for (size_t i = 20; i <= 604 && !(dqt && sof);) {
        if (d[i] == 0xFF && d[i + 1] == 0xDB && !dqt) {
            dqt = true;
            i = std::max<size_t>(i + 1, 574);
            continue;
        }
        if (d[i] == 0xFF && d[i + 1] == 0xC0) {
            const int h = (d[i + 5] << 8) | d[i + 6];
            const int w = (d[i + 7] << 8) | d[i + 8];
            // RFC 2435 carries the size in units of 8 pixels, at most 2040.
            sof = h >= 8 && w >= 8 && h <= 2040 && w <= 2040;
        }
        ++i;
    }
    return dqt && sof;
}

int16_t P2PUlawToLinear(uint8_t v) {
    v = static_cast<uint8_t>(~v);
    int t = ((v & 0x0F) << 3) + 0x84;
    t <<= (v & 0x70) >> 4;
    return static_cast<int16_t>((v & 0x80) ? (0x84 - t) : (t - 0x84));
}

int16_t P2PAlawToLinear(uint8_t v) {
    v ^= 0x55;
    int t = (v & 0x0F) << 4;
    const int seg = (v & 0x70) >> 4;
    if (seg == 0) {
        t += 8;
    } else if (seg == 1) {
        t += 0x108;
    } else {
        t += 0x108;
        t <<= seg - 1;
    }
    return static_cast<int16_t>((v & 0x80) ? t : -t);
}
