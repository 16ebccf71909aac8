// The live mixer's arithmetic and ring discipline, its slot table with stale handles, and the
// talk-back mu-law code against the G.711 decision levels for every 16-bit input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "live/audio/AudioMixer.h"
#include "live/audio/MuLaw.h"
#include "live/audio/PcmRing.h"

namespace {

std::vector<unsigned char> Frame(int16_t value) {
    std::vector<unsigned char> f(CAudioMixSource::kFrameBytes);
    for (int i = 0; i < CAudioMixer::kFrameSamples; ++i) {
        std::memcpy(&f[2 * i], &value, 2);
    }
    return f;
}

// Collects what the mixer outputs.
struct Output {
    std::vector<std::vector<int16_t>> frames;
    void Attach(CAudioMixer& m) {
        m.SetFrameSink([this](const unsigned char* f, int bytes) {
            std::vector<int16_t> s(bytes / 2);
            std::memcpy(s.data(), f, bytes);
            frames.push_back(s);
        });
    }
};

}  // namespace

TEST(MixSample, SoftSumSaturatesAndClampsInsteadOfWrapping) {
    struct Case {
        int16_t a, b, want;
    } cases[] = {
        {-32768, -32768, -32767}, {16384, 16384, 24576}, {1000, -1000, 31},      {1234, 0, 1234},
        {0, -1234, -1234},        {-32768, 0, -32768},   {32767, 32767, 32767},  // would wrap to -32768
        {32767, 32766, 32767},    {30000, 30000, 32535}, {-20000, 20000, 12208},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, MixSample(c.a, c.b)) << c.a << " + " << c.b;
    }
    // Over every pair of a coarse grid the result never has the wrong sign for same-sign inputs.
    for (int a = -32768; a <= 32767; a += 257) {
        for (int b = -32768; b <= 32767; b += 263) {
            const int r = MixSample(static_cast<int16_t>(a), static_cast<int16_t>(b));
            if (a > 0 && b > 0) {
                ASSERT_GE(r, std::max(a, b)) << a << " " << b;
            }
            if (a < 0 && b < 0) {
                ASSERT_LE(r, std::min(a, b) + 1) << a << " " << b;
            }
        }
    }
}

TEST(AudioMixer, SilentSourceStaysSilentAndSteadyWriterIsHeardHalfARingLate) {
    CAudioMixer mixer;
    Output out;
    out.Attach(mixer);
    const auto quiet = mixer.AddSource();
    const auto talk = mixer.AddSource();
    ASSERT_TRUE(quiet.Valid() && talk.Valid());
    mixer.SetActive(quiet, true);
    mixer.SetActive(talk, true);
    for (int i = 0; i < 3; ++i) {
        mixer.MixFrame();  // underruns on both
    }
    // Frame k carries 100 x (k+1); the reader settles 2560 bytes behind the write position, so
    // the frame written three ticks earlier is heard.
    for (int k = 0; k < 20; ++k) {
        mixer.Write(talk, Frame(static_cast<int16_t>(100 * (k + 1))).data(), CAudioMixSource::kFrameBytes);
        mixer.MixFrame();
    }
    ASSERT_EQ(23u, out.frames.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, out.frames[i][0]);
    }
    for (int k = 10; k < 20; ++k) {
        const auto& f = out.frames[3 + k];
        EXPECT_EQ(100 * (k + 1 - 3), f[0]) << "tick " << k;
        EXPECT_EQ(f[0], f[319]);
    }
}

TEST(AudioMixer, InactiveSourceIsNotMixedAndTwoSourcesMix) {
    CAudioMixer mixer;
    Output out;
    out.Attach(mixer);
    const auto a = mixer.AddSource();
    const auto b = mixer.AddSource();
    mixer.SetActive(a, true);
    mixer.SetActive(b, true);
    for (int k = 0; k < 12; ++k) {
        mixer.Write(a, Frame(16384).data(), 640);
        mixer.Write(b, Frame(16384).data(), 640);
        mixer.MixFrame();
    }
    EXPECT_EQ(24576, out.frames.back()[100]);
    mixer.SetActive(b, false);  // muted
    for (int k = 0; k < 12; ++k) {
        mixer.Write(a, Frame(16384).data(), 640);
        mixer.Write(b, Frame(16384).data(), 640);
        mixer.MixFrame();
    }
    EXPECT_EQ(16384, out.frames.back()[100]);
}

TEST(AudioMixer, HandlesOfRemovedSourcesMatchNothingAndSlotsRunOut) {
    CAudioMixer mixer;
    std::vector<CAudioMixer::SourceHandle> handles;
    for (int i = 0; i < CAudioMixer::kSlots; ++i) {
        handles.push_back(mixer.AddSource());
        ASSERT_EQ(i, handles.back().slot);
    }
    EXPECT_EQ(-1, mixer.FindFreeSlot());
    EXPECT_FALSE(mixer.AddSource().Valid());  // never slot -1

    const auto old = handles[5];
    mixer.RemoveSource(old);
    EXPECT_EQ(5, mixer.FindFreeSlot());
    const auto fresh = mixer.AddSource();
    ASSERT_EQ(5, fresh.slot);
    EXPECT_NE(old.generation, fresh.generation);
    // The gone window's handle neither writes into nor removes the new source.
    EXPECT_FALSE(mixer.Write(old, Frame(1).data(), 640));
    mixer.RemoveSource(old);
    EXPECT_TRUE(mixer.Write(fresh, Frame(1).data(), 640));
    EXPECT_EQ(CAudioMixer::kSlots, mixer.SourceCount());
}

TEST(PcmRing, ShortReadIsPaddedWithSilenceAndFullRingDropsTheBlock) {
    CPcmRing ring(1280);
    const auto a = Frame(7);
    ASSERT_TRUE(ring.Write(a.data(), 640));
    std::vector<unsigned char> out(1000, 0xAA);
    EXPECT_EQ(640, ring.Read(out.data(), 1000));
    int16_t s;
    std::memcpy(&s, &out[638], 2);
    EXPECT_EQ(7, s);
    for (size_t i = 640; i < out.size(); ++i) {
        ASSERT_EQ(0, out[i]);  // never the old bytes
    }
    EXPECT_EQ(0, ring.Read(out.data(), 640));
    EXPECT_EQ(0, out[0]);
    ASSERT_TRUE(ring.Write(a.data(), 640));
    ASSERT_TRUE(ring.Write(a.data(), 640));
    EXPECT_FALSE(ring.Write(a.data(), 640));
    EXPECT_EQ(1280, ring.Used());
}

// The G.711 mu-law code by its decision levels (in 14-bit units): 1, 3, ..., 31 in the first
// segment, then 16 steps of 2^(s+1) from 2^(s+5) - 33 in segment s; the code index of a magnitude
// is the number of levels below it (a value on a level takes the lower step).
TEST(MuLaw, EveryInputMatchesTheDecisionLevelsAndDecodeGivesTheStepMiddle) {
    std::vector<int> levels;
    for (int d = 1; d <= 31; d += 2) {
        levels.push_back(d);
    }
    for (int s = 1; s <= 7; ++s) {
        const int base = (1 << (s + 5)) - 33;
        for (int k = 1; k <= 16; ++k) {
            levels.push_back(base + k * (1 << (s + 1)));
        }
    }
    ASSERT_EQ(128u, levels.size());
    ASSERT_EQ(8159, levels.back());
    for (int x = -32768; x <= 32767; ++x) {
        const int v = x >> 2;  // the 14-bit value
        const int mag = v < 0 ? -v : v;
        int q = 0;
        while (q < 127 && levels[q] < mag) {
            ++q;
        }
        const int want = v < 0 ? 0x7F - q : 0xFF - q;
        ASSERT_EQ(want, MuLawEncode(static_cast<int16_t>(x))) << x;
    }
    EXPECT_EQ(0xFF, MuLawEncode(0));
    EXPECT_EQ(0x80, MuLawEncode(32767));
    EXPECT_EQ(0x00, MuLawEncode(-32768));
    EXPECT_EQ(0x7F, MuLawEncode(-1));

    for (int code = 0; code < 256; ++code) {
        const int q = 0x7F - (code & 0x7F);
        const int lo = q == 0 ? 0 : levels[q - 1];
        const int hi = levels[q];
        const int mid = q < 16 ? 2 * q : (lo + hi) / 2;
        const int want = (code & 0x80) ? mid * 4 : -mid * 4;
        EXPECT_EQ(want, MuLawDecode(static_cast<uint8_t>(code))) << code;
        if (code != 0x7F) {  // -0 encodes as +0
            EXPECT_EQ(code, MuLawEncode(MuLawDecode(static_cast<uint8_t>(code)))) << code;
        }
    }
}
