/*
 * Turns sound packets into mono 16-bit samples at kOutRate in m_out, and returns how many are
 * valid, 0 when none come out, or -1 on failure. AAC goes through the FAAD2 handle the constructor
 * opens. That handle is initialised at the first packet, from the extradata or from the packet's
 * own header, and gets up to kMaxAacFailures tries. Other codecs go through the FFmpeg context's
 * send and receive calls. Both paths end in Resample, which keeps a single converter and rebuilds
 * it whenever the input's rate, channel count or sample format changes.
 */
#include "media/AudioOutput.h"

#include <neaacdec.h>

#include <utility>

#include "os/Os.h"

namespace {
constexpr int kMaxAacFailures = 10;

// Samples a channel of the first AAC frame holds: 1024, or 960 where the config says so; 0 where
// SBR doubles the output or the config cannot be read (the first frame is then not taken).
int FirstFrameSamples(const AVCodecContext* codecCtx) {
    // With no decoder configuration the frames are ADTS, and their first frame counts as 1024
    // samples.
    if (codecCtx->extradata == nullptr || codecCtx->extradata_size <= 0) {
        return 1024;  // ADTS: plain AAC frames
    }
    mp4AudioSpecificConfig asc{};
    // Only object type 2 without SBR gets a first-frame size; anything else, or a config FAAD2
    // cannot parse, gives 0.
    if (NeAACDecAudioSpecificConfig(codecCtx->extradata, static_cast<unsigned long>(codecCtx->extradata_size),
                                    &asc) < 0 ||
        asc.sbr_present_flag == 1 || asc.objectTypeIndex != 2) {
        return 0;
    }
    return asc.frameLengthFlag != 0 ? 960 : 1024;
}
}  // namespace

CAudioOutput::CAudioOutput(AVCodecContext* codecCtx) : m_pCodecCtx(codecCtx), m_pFrame(av_frame_alloc()) {
    if (codecCtx != nullptr && codecCtx->codec_id == AV_CODEC_ID_AAC) {
        NeAACDecHandle h = NeAACDecOpen();
        if (h != nullptr) {
            NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(h);
            cfg->defObjectType = 0;
            cfg->defSampleRate = 8000;
            cfg->outputFormat = FAAD_FMT_16BIT;
            // An implicit-SBR stream is decoded at its core rate rather than doubled.
            cfg->dontUpSampleImplicitSBR = 1;
            NeAACDecSetConfiguration(h, cfg);
        }
        // Left null when the open fails, and DecodeAac then returns -1 for every packet.
        m_hAac = h;
        OsDebugPrint("======NeAACDecInit=====%d==%d=====", static_cast<int>(codecCtx->codec_id),
                     static_cast<int>(AV_CODEC_ID_AAC));
    }
}

CAudioOutput::~CAudioOutput() {
    if (m_hAac != nullptr) {
        NeAACDecClose(static_cast<NeAACDecHandle>(m_hAac));
    }
    swr_free(&m_pSwr);
    av_frame_free(&m_pFrame);
}

int CAudioOutput::Resample(const uint8_t** in, int inSamples, AVSampleFormat fmt, int rate, int channels) {
    if (rate <= 0 || channels <= 0 || inSamples <= 0) {
        return 0;
    }
    // A 44100 Hz stereo planar-float input followed by 44100 Hz stereo 16-bit input rebuilds the
    // converter, because the format changed.
    if (m_pSwr == nullptr || rate != m_nSwrRate || channels != m_nSwrChannels || fmt != m_swrFormat) {
        swr_free(&m_pSwr);
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, channels);
        AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_MONO;
        if (swr_alloc_set_opts2(&m_pSwr, &outLayout, AV_SAMPLE_FMT_S16, kOutRate, &inLayout, fmt, rate, 0,
                                nullptr) < 0 ||
            swr_init(m_pSwr) < 0) {
            // A failed set-up leaves m_pSwr null, so the next call tries again from scratch.
            swr_free(&m_pSwr);
            return -1;
        }
        m_nSwrRate = rate;
        m_nSwrChannels = channels;
        m_swrFormat = fmt;
    }
    // This is an upper bound that includes samples still buffered inside the converter; only the
    // first n samples of m_out are valid.
    const int maxOut = swr_get_out_samples(m_pSwr, inSamples);
    if (maxOut <= 0) {
        return 0;
    }
    m_out.resize(static_cast<size_t>(maxOut));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_out.data())};
    const int n = swr_convert(m_pSwr, out, maxOut, in, inSamples);
    return n < 0 ? -1 : n;
}

int CAudioOutput::DecodeAac(const AVPacket* pkt) {
    auto h = static_cast<NeAACDecHandle>(m_hAac);
    if (h == nullptr) {
        return -1;
    }
    if (!m_bAacInit) {
        // After ten failed initialisations, every later packet fails at once without another try.
        if (m_nAacFailures >= kMaxAacFailures) {
            return -1;
        }
        OsDebugPrint("======NeAACDecInit=====================");
        unsigned long rate = 0;
        unsigned char channels = 0;
        long r = -1;
        if (m_pCodecCtx->extradata != nullptr && m_pCodecCtx->extradata_size > 0) {
            r = NeAACDecInit2(h, m_pCodecCtx->extradata,
                              static_cast<unsigned long>(m_pCodecCtx->extradata_size), &rate, &channels);
        } else {
            r = NeAACDecInit(h, pkt->data, static_cast<unsigned long>(pkt->size), &rate, &channels);
        }
        if (r < 0) {
            ++m_nAacFailures;
            OsDebugPrint("======NeAACDecInit==try %d========", m_nAacFailures);
            return -1;
        }
        m_bAacInit = true;
        m_nAacRate = static_cast<int>(rate);
        m_nAacChannels = channels;
        m_nAacFirstFrame = FirstFrameSamples(m_pCodecCtx);
        OsDebugPrint("======NeAACDecInit==succ========");
    }
    NeAACDecFrameInfo info{};
    void* pcm = NeAACDecDecode(h, &info, pkt->data, static_cast<unsigned long>(pkt->size));
    // The exchange limits the first-frame recovery to the first decode after initialisation.
    const int firstFrame = std::exchange(m_nAacFirstFrame, 0);
    if (info.error == 0 && pcm != nullptr && info.samples == 0 && firstFrame > 0 && m_nAacChannels > 0) {
        // FAAD2 decodes the first frame but reports none of it; the samples are in its buffer
        // all the same, and the sound of every later packet is placed by its own time.
        const uint8_t* in[1] = {static_cast<const uint8_t*>(pcm)};
        return Resample(in, firstFrame, AV_SAMPLE_FMT_S16, m_nAacRate, m_nAacChannels);
    }
    if (info.error != 0 || pcm == nullptr || info.samples == 0 || info.channels == 0) {
        return info.error != 0 ? -1 : 0;
    }
    const uint8_t* in[1] = {static_cast<const uint8_t*>(pcm)};
    // info.samples counts every channel, so 2048 interleaved stereo samples give 1024 per channel.
    return Resample(in, static_cast<int>(info.samples / info.channels), AV_SAMPLE_FMT_S16,
                    static_cast<int>(info.samplerate), info.channels);
}

int CAudioOutput::Decode(const AVPacket* pkt) {
    if (m_pCodecCtx == nullptr || pkt->size <= 0) {
        return 0;
    }
    if (m_pCodecCtx->codec_id == AV_CODEC_ID_AAC) {
        return DecodeAac(pkt);
    }
    if (m_pFrame == nullptr || avcodec_send_packet(m_pCodecCtx, pkt) < 0) {
        return -1;
    }
    int total = 0;
    std::vector<int16_t> acc;
    // Each Resample overwrites m_out, so each frame's samples are gathered in acc; two frames
    // giving 300 and 320 samples make total 620.
    while (avcodec_receive_frame(m_pCodecCtx, m_pFrame) >= 0) {
        const int n = Resample(const_cast<const uint8_t**>(m_pFrame->extended_data), m_pFrame->nb_samples,
                               static_cast<AVSampleFormat>(m_pFrame->format), m_pFrame->sample_rate,
                               m_pFrame->ch_layout.nb_channels);
        av_frame_unref(m_pFrame);
        if (n > 0) {
            acc.insert(acc.end(), m_out.begin(), m_out.begin() + n);
            total += n;
        }
    }
    // For this path m_out ends up holding exactly total samples.
    m_out = std::move(acc);
    return total;
}
