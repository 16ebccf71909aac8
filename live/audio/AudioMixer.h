// Live sound of every unmuted camera, mixed into one 40 ms frame for the talk-back device.
// Decoder threads write 8000 Hz 16-bit mono PCM into their window's source; the audio pump
// thread calls MixFrame every 40 ms; the GUI and decoder threads add and remove sources. One
// mixer lock guards the slot table and every ring, so a source is never freed while it is being
// written or mixed. Callers hold a SourceHandle (slot + generation), never a pointer: a handle
// whose source has gone away simply matches nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CAudioMixer;

// Mixes one sample into another: a soft sum that saturates instead of wrapping.
int16_t MixSample(int16_t a, int16_t b);

// One window's ring of 5120 bytes (320 ms), read 640 bytes per tick. Only the mixer touches it,
// under its lock.
class CAudioMixSource {
public:
    static constexpr int kRingBytes = 5120;
    static constexpr int kFrameBytes = 640;

    CAudioMixSource(CAudioMixer* mixer, int slot);
    virtual ~CAudioMixSource() = default;

    void Write(const unsigned char* pcm, int count);
    // Takes one frame into the mixer's output frame; the bytes mixed, 0 while inactive.
    int ReadAndMix(int16_t* frame);
    void MixInto(const unsigned char* in, int16_t* frame) const;

    bool m_bActive = false;
    int m_nSlot = -1;
    uint32_t m_nGeneration = 0;

private:
    CAudioMixer* m_pMixer;
    std::unique_ptr<unsigned char[]> m_Ring;
    int m_nReadPos = 0;
    int m_nWritePos = 0;
    int m_bWrapped = 0;
    bool m_bClearAfterRead = true;
    unsigned char m_ReadFrame[kFrameBytes] = {};
};

class CAudioMixer {
public:
    static constexpr int kSlots = 64;
    static constexpr int kFrameSamples = 320;

    struct SourceHandle {
        int slot = -1;
        uint32_t generation = 0;
        bool Valid() const { return slot >= 0; }
    };

    CAudioMixer();
    virtual ~CAudioMixer();
    CAudioMixer(const CAudioMixer&) = delete;
    CAudioMixer& operator=(const CAudioMixer&) = delete;

    // A new inactive source in the first free slot; an invalid handle when all 64 are used.
    SourceHandle AddSource();
    void RemoveSource(SourceHandle h);
    void SetActive(SourceHandle h, bool active);
    // Appends to the source's ring while it is active; false when the handle is stale.
    bool Write(SourceHandle h, const unsigned char* pcm, int count);
    int FindFreeSlot() const;
    int SourceCount() const;

    // One 40 ms step: every present source, slot by slot, then the frame goes to the output (when
    // one is set) and is cleared.
    void MixFrame();
    void ClearFrame();

    // Where mixed frames go (the talk-back device); called under the mixer lock on the pump thread.
    using FrameSink = std::function<void(const unsigned char* frame, int bytes)>;
    void SetFrameSink(FrameSink sink);

private:
    CAudioMixSource* Find(SourceHandle h) const;

    mutable std::mutex m_Lock;
    std::array<std::unique_ptr<CAudioMixSource>, kSlots> m_Sources;
    std::array<uint32_t, kSlots> m_Generations{};
    std::array<int16_t, kFrameSamples> m_Frame{};
    FrameSink m_Sink;
};

// The one mixer of the program, made in main(); null before and after.
CAudioMixer* GetAudioMixer();
void SetAudioMixer(CAudioMixer* mixer);
