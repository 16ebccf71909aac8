#include "media/AacSilence.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>

#include "os/Os.h"

namespace {

constexpr int kAotMain = 1;
constexpr int kAotLc = 2;
constexpr int kAotLtp = 4;
constexpr int kAotSbr = 5;
constexpr int kAotLd = 23;
constexpr int kAotPs = 29;

const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                      22050, 16000, 12000, 11025, 8000,  7350};

class BitReader {
public:
    BitReader(const uint8_t* data, int size) : m_data(data), m_bits(size * 8) {}
    uint32_t Get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v <<= 1;
            if (m_at < m_bits) {
                v |= (m_data[m_at / 8] >> (7 - m_at % 8)) & 1;
            }
            ++m_at;
        }
        return v;
    }
    bool Ok() const { return m_at <= m_bits; }

private:
    const uint8_t* m_data;
    int m_bits;
    int m_at = 0;
};

class BitWriter {
public:
    void Put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (m_at % 8 == 0) {
                m_out.push_back(0);
            }
            m_out.back() |= static_cast<uint8_t>(((v >> i) & 1) << (7 - m_at % 8));
            ++m_at;
        }
    }
    std::vector<uint8_t> Bytes() const { return m_out; }

private:
    std::vector<uint8_t> m_out;
    int m_at = 0;
};

// What the decoder configuration (AudioSpecificConfig) says of the stream.
struct AacConfig {
    int aot = kAotLc;  // the core's object type
    bool sbr = false;
    int coreRate = 0;
    int channelConfig = 0;
    int frameLength = 1024;   // core samples a frame
    bool resilience = false;  // error-resilience tools the silent frame does not speak
    bool known = false;
};

int ObjectType(BitReader& b) {
    const int aot = static_cast<int>(b.Get(5));
    return aot == 31 ? 32 + static_cast<int>(b.Get(6)) : aot;
}

int Rate(BitReader& b) {
    const uint32_t index = b.Get(4);
    if (index == 15) {
        return static_cast<int>(b.Get(24));
    }
    return index < 13 ? kRates[index] : 0;
}

AacConfig ReadConfig(const AVCodecParameters* par) {
    AacConfig c;
    c.coreRate = par->sample_rate;
    c.channelConfig = std::max(1, par->ch_layout.nb_channels);
    if (par->extradata == nullptr || par->extradata_size < 2) {
        // No configuration: ADTS frames, always AAC-LC (an HE stream is known by its frame size).
        if (par->profile == FF_PROFILE_AAC_HE || par->profile == FF_PROFILE_AAC_HE_V2 ||
            par->frame_size == 2048) {
            c.sbr = true;
            c.coreRate = par->sample_rate / 2;
        }
        c.known = true;
        return c;
    }
    BitReader b(par->extradata, par->extradata_size);
    c.aot = ObjectType(b);
    c.coreRate = Rate(b);
    c.channelConfig = static_cast<int>(b.Get(4));
    if (c.aot == kAotSbr || c.aot == kAotPs) {
        c.sbr = true;
        Rate(b);  // the output rate
        c.aot = ObjectType(b);
    }
    if (c.aot == kAotMain || c.aot == kAotLc || c.aot == kAotLtp || c.aot == kAotLd) {
        c.frameLength = b.Get(1) != 0 ? (c.aot == kAotLd ? 480 : 960) : (c.aot == kAotLd ? 512 : 1024);
        if (b.Get(1) != 0) {
            b.Get(14);  // core coder delay
        }
        if (b.Get(1) != 0 && c.aot == kAotLd) {
            c.resilience = b.Get(3) != 0;
        }
    }
    // A stream that is HE-AAC without saying so (implicit SBR) plays twice its core rate.
    if (!c.sbr && c.coreRate > 0 && par->sample_rate == 2 * c.coreRate) {
        c.sbr = true;
    }
    c.known = b.Ok() && c.coreRate > 0;
    return c;
}

// A frame of FFmpeg's AAC-LC encoder fed silence; with an ADTS header when the stream carries
// no decoder configuration (its frames then carry theirs).
std::vector<uint8_t> EncodeSilence(const AVCodecParameters* par, int rate, int channels) {
    std::vector<uint8_t> out;
    const AVCodec* enc = avcodec_find_encoder_by_name("aac");
    AVCodecContext* c = enc != nullptr ? avcodec_alloc_context3(enc) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    if (c != nullptr && frame != nullptr && pkt != nullptr) {
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = rate;
        c->bit_rate = 16000L * channels;
        av_channel_layout_default(&c->ch_layout, channels);
        const auto prepare = [&] {
            frame->nb_samples = c->frame_size;
            frame->format = c->sample_fmt;
            frame->sample_rate = c->sample_rate;
            return av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) >= 0 &&
                   av_frame_get_buffer(frame, 0) >= 0;
        };
        const bool open = avcodec_open2(c, enc, nullptr) >= 0 && c->frame_size == 1024;
        // The encoder's first packets carry its start-up delay: a later one is steady silence.
        for (int i = 0; open && i < 4 && prepare(); ++i) {
            av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, channels, c->sample_fmt);
            frame->pts = static_cast<int64_t>(i) * c->frame_size;
            const bool sent = avcodec_send_frame(c, frame) >= 0;
            av_frame_unref(frame);
            while (sent && avcodec_receive_packet(c, pkt) >= 0) {
                out.assign(pkt->data, pkt->data + pkt->size);
                av_packet_unref(pkt);
            }
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    int index = -1;
    for (int i = 0; i < 13; ++i) {
        index = kRates[i] == rate ? i : index;
    }
    if (!out.empty() && par->extradata_size == 0 && index >= 0) {
        const size_t len = out.size() + 7;
        const uint8_t head[7] = {0xFF,
                                 0xF1,
                                 static_cast<uint8_t>(1 << 6 | index << 2 | (channels >> 2 & 1)),
                                 static_cast<uint8_t>((channels & 3) << 6 | (len >> 11 & 3)),
                                 static_cast<uint8_t>(len >> 3 & 0xFF),
                                 static_cast<uint8_t>((len & 7) << 5 | 0x1F),
                                 0xFC};
        out.insert(out.begin(), head, head + 7);
    }
    return out;
}

// One channel's stream without a spectral band: long window, no tools.
void PutEmptyChannel(BitWriter& w) {
    w.Put(100, 8);  // global gain; nothing scales by it
    w.Put(0, 1);    // reserved
    w.Put(0, 2);    // only a long window
    w.Put(0, 1);    // window shape
    w.Put(0, 6);    // no band
    w.Put(0, 1);    // no prediction
    w.Put(0, 3);    // no pulse, noise shaping or gain control
}

// An AAC-LD frame (error-resilient syntax: the elements follow the channel configuration,
// without element ids) for mono or stereo.
std::vector<uint8_t> LowDelaySilence(int channelConfig) {
    if (channelConfig != 1 && channelConfig != 2) {
        return {};
    }
    BitWriter w;
    w.Put(0, 4);  // element instance
    if (channelConfig == 2) {
        w.Put(0, 1);  // each channel its own window
        PutEmptyChannel(w);
    }
    PutEmptyChannel(w);
    return w.Bytes();
}

}  // namespace

AacSilentFrame MakeAacSilentFrame(const AVCodecParameters* par) {
    AacSilentFrame out;
    const AacConfig c = ReadConfig(par);
    const int channels =
        std::max(1, std::min(c.channelConfig,
                             par->ch_layout.nb_channels > 0 ? par->ch_layout.nb_channels : c.channelConfig));
    if (!c.known || c.resilience) {
        // nothing this writer can make
    } else if (c.aot == kAotLd && !c.sbr) {
        out.bytes = LowDelaySilence(c.channelConfig);
        out.samples = c.frameLength;
    } else if ((c.aot == kAotLc || c.aot == kAotMain || c.aot == kAotLtp) && c.frameLength == 1024) {
        // Main and LTP decoders read an LC frame: it uses neither of their tools.
        out.bytes = EncodeSilence(par, c.coreRate, c.sbr && c.channelConfig == 1 ? 1 : channels);
        out.samples = c.sbr ? 2048 : 1024;
    }
    if (out.bytes.empty()) {
        OsDebugPrint(
            "AVI sound: no silent frame for this AAC (object type %d, %d Hz%s); its gaps stay unfilled",
            c.aot, par->sample_rate, c.sbr ? ", SBR" : "");
        out.samples = 0;
    }
    return out;
}
