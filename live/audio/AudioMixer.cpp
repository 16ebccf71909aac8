/*
 * Mixes the live PCM of up to 64 sources into one 320-sample frame. Writes reach a source's ring
 * only through the mixer, which finds the source by slot and generation. MixFrame reads one
 * 640-byte frame from each present source, soft-sums it into the shared frame, hands the result to
 * the sink and zeroes the frame. The slot table, rings and frame are touched under m_Lock;
 * ClearFrame takes no lock itself and is called by MixFrame while it holds it.
 */
#include "live/audio/AudioMixer.h"

#include <cstring>

namespace {
std::atomic<CAudioMixer*> g_AudioMixer{nullptr};
}

CAudioMixer* GetAudioMixer() {
    return g_AudioMixer.load();
}
void SetAudioMixer(CAudioMixer* mixer) {
    g_AudioMixer = mixer;
}

// When both are negative it adds back the product over 32767; otherwise it subtracts the product
// shifted right by 15. For example, 16000 and 16000 give 32000 - 7812 = 24188.
int16_t MixSample(int16_t a, int16_t b) {
    const int x = a, y = b;
    int r;
    if (x < 0 && y < 0) {
        r = x + y + (x * y) / 32767;
    } else {
        r = x + y - ((x * y) >> 15);
    }
    // Two loud samples of the same sign can still pass full scale (32767 + 32767 - 32766 = 32768);
    // clamp rather than wrap to the opposite sign.
    if (r > 32767) {
        r = 32767;
    } else if (r < -32768) {
        r = -32768;
    }
    return static_cast<int16_t>(r);
}

CAudioMixSource::CAudioMixSource(CAudioMixer* mixer, int slot)
    : m_nSlot(slot), m_pMixer(mixer), m_Ring(new unsigned char[kRingBytes]()) {}

void CAudioMixSource::Write(const unsigned char* pcm, int count) {
    if (!m_bActive || pcm == nullptr || count <= 0) {
        return;
    }
    if (count > kRingBytes) {  // only the newest ring's worth can be heard anyway
        pcm += count - kRingBytes;
        count = kRingBytes;
    }
    const int w = m_nWritePos;
    // The test is strictly less, so a write that ends exactly at the ring's end takes the split
    // path below and leaves the write position at 0 with the wrap flag set.
    if (w + count < kRingBytes) {
        std::memcpy(&m_Ring[w], pcm, count);
        m_nWritePos = w + count;
        return;
    }
    const int head = kRingBytes - w;
    std::memcpy(&m_Ring[w], pcm, head);
    std::memcpy(&m_Ring[0], pcm + head, count - head);
    m_nWritePos = w + count - kRingBytes;
    m_bWrapped = 1;
}

int CAudioMixSource::ReadAndMix(int16_t* frame) {
    if (!m_bActive) {
        return 0;
    }
    // A full ring is added once the writer has wrapped and the reader has not.
    const int writer = m_nWritePos + kRingBytes * m_bWrapped;
    int r = m_nReadPos;
    if (writer < r + kFrameBytes) {  // underrun: wait half a ring behind the writer
        r = writer - kRingBytes / 2;
        if (r < 0) {
            r += kRingBytes;
            m_bWrapped = 0;
        }
    } else if (writer > r + kRingBytes) {  // overrun: drop what is too old
        r = writer - kRingBytes / 2;
        if (r >= kRingBytes) {
            r -= kRingBytes;
            m_bWrapped = 0;
        }
    }
    // The frame reaches the ring's end, so it is read in two pieces and the reader wraps onto the
    // writer's lap.
    if (r + kFrameBytes >= kRingBytes) {
        const int tail = kRingBytes - r;
        std::memcpy(m_ReadFrame, &m_Ring[r], tail);
        std::memcpy(m_ReadFrame + tail, &m_Ring[0], kFrameBytes - tail);
        // Zeroing what was read makes a later re-read of these bytes, as after an underrun jump,
        // mix in as silence rather than old sound.
        if (m_bClearAfterRead) {
            std::memset(&m_Ring[r], 0, tail);
            std::memset(&m_Ring[0], 0, kFrameBytes - tail);
        }
        m_bWrapped = 0;
        r = r + kFrameBytes - kRingBytes;
    } else {
        std::memcpy(m_ReadFrame, &m_Ring[r], kFrameBytes);
        if (m_bClearAfterRead) {
            std::memset(&m_Ring[r], 0, kFrameBytes);
        }
        r += kFrameBytes;
    }
    m_nReadPos = r;
    MixInto(m_ReadFrame, frame);
    return kFrameBytes;
}

void CAudioMixSource::MixInto(const unsigned char* in, int16_t* frame) const {
    for (int i = 0; i < CAudioMixer::kFrameSamples; ++i) {
        int16_t s;
        std::memcpy(&s, in + 2 * i, 2);
        frame[i] = MixSample(s, frame[i]);
    }
}

CAudioMixer::CAudioMixer() = default;

CAudioMixer::~CAudioMixer() {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto& s : m_Sources) {
        s.reset();
    }
}

int CAudioMixer::FindFreeSlot() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (int i = 0; i < kSlots; ++i) {
        if (!m_Sources[i]) {
            return i;
        }
    }
    return -1;
}

int CAudioMixer::SourceCount() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    int n = 0;
    for (const auto& s : m_Sources) {
        n += s ? 1 : 0;
    }
    return n;
}

CAudioMixer::SourceHandle CAudioMixer::AddSource() {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (int i = 0; i < kSlots; ++i) {
        if (!m_Sources[i]) {
            auto source = std::make_unique<CAudioMixSource>(this, i);
            // Each reuse of a slot raises its generation, so a handle kept from the slot's earlier
            // source no longer matches in Find.
            source->m_nGeneration = ++m_Generations[i];
            m_Sources[i] = std::move(source);
            return {i, m_Generations[i]};
        }
    }
    return {};
}

// Takes no lock; every caller already holds m_Lock.
CAudioMixSource* CAudioMixer::Find(SourceHandle h) const {
    if (h.slot < 0 || h.slot >= kSlots) {
        return nullptr;
    }
    CAudioMixSource* s = m_Sources[h.slot].get();
    return s != nullptr && s->m_nGeneration == h.generation ? s : nullptr;
}

void CAudioMixer::RemoveSource(SourceHandle h) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (Find(h) != nullptr) {
        m_Sources[h.slot].reset();
    }
}

void CAudioMixer::SetActive(SourceHandle h, bool active) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (CAudioMixSource* s = Find(h)) {
        s->m_bActive = active;
    }
}

bool CAudioMixer::Write(SourceHandle h, const unsigned char* pcm, int count) {
    std::lock_guard<std::mutex> lock(m_Lock);
    CAudioMixSource* s = Find(h);
    if (s == nullptr) {
        return false;
    }
    s->Write(pcm, count);
    return true;
}

void CAudioMixer::ClearFrame() {
    m_Frame.fill(0);
}

void CAudioMixer::SetFrameSink(FrameSink sink) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Sink = std::move(sink);
}

void CAudioMixer::MixFrame() {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto& s : m_Sources) {
        if (s) {
            s->ReadAndMix(m_Frame.data());
        }
    }
    if (m_Sink) {
        m_Sink(reinterpret_cast<const unsigned char*>(m_Frame.data()), CAudioMixSource::kFrameBytes);
    }
    // The next step's sums start from this zeroed frame.
    ClearFrame();
}
