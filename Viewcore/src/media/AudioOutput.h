#pragma once

// Decodes audio packets to 8000 Hz mono 16-bit PCM, the format every sound consumer of the
// program takes. AAC goes through FAAD2, other codecs through libavcodec; swresample brings any
// rate and layout to 8000 Hz mono.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <vector>

class CAudioOutput {
public:
    static constexpr int kOutRate = 8000;

    // codecCtx: the opened libavcodec decoder (used for non-AAC codecs and for AAC's config).
    explicit CAudioOutput(AVCodecContext* codecCtx);
    ~CAudioOutput();
    CAudioOutput(const CAudioOutput&) = delete;
    CAudioOutput& operator=(const CAudioOutput&) = delete;

    // Decodes one packet; the samples are in Samples() until the next call. Returns the sample
    // count, 0 when nothing came out, -1 on a decoding error (the packet is dropped).
    int Decode(const AVPacket* pkt);
    unsigned short* Samples() { return reinterpret_cast<unsigned short*>(m_out.data()); }

private:
    int DecodeAac(const AVPacket* pkt);
    int Resample(const uint8_t** in, int inSamples, AVSampleFormat fmt, int rate, int channels);

    AVCodecContext* m_pCodecCtx;
    AVFrame* m_pFrame = nullptr;
    void* m_hAac = nullptr;
    bool m_bAacInit = false;
    int m_nAacFailures = 0;
    int m_nAacRate = 0;
    int m_nAacChannels = 0;
    int m_nAacFirstFrame = 0;  // samples a channel of the first frame, until it is decoded
    SwrContext* m_pSwr = nullptr;
    int m_nSwrRate = 0;
    int m_nSwrChannels = 0;
    AVSampleFormat m_swrFormat = AV_SAMPLE_FMT_NONE;
    std::vector<int16_t> m_out;
};
