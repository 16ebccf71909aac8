#include "live/audio/PlaySound.h"

#include <algorithm>

#include "live/audio/DirectSoundAudio.h"

namespace {
// The playback device never opens a microphone; its capture callback has nothing to do.
int NoCapture(int /*user*/, const unsigned char* /*pcm*/, int /*bytes*/) {
    return 0;
}
}  // namespace

CPlaySound::CPlaySound() = default;

CPlaySound::~CPlaySound() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_pDevice) {
        m_pDevice->Close();
        m_pDevice.reset();
    }
}

int CPlaySound::Deliver(const unsigned short* samples, int count, bool allowed,
                        const std::atomic<bool>& wanted) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!allowed) {
        if (m_pDevice && m_pDevice->IsRunning()) {
            m_pDevice->Stop();
        }
        return count;
    }
    if (!wanted || samples == nullptr || count <= 0) {
        return count;
    }
    if (!m_pDevice) {
        m_pDevice = std::make_unique<CDirectSoundAudio>("", "");
        m_pDevice->Open("", "", &NoCapture, 0);
    }
    if (!m_pDevice->IsOpen()) {
        return count;  // no device: nothing will ever take it
    }
    if (!m_pDevice->IsRunning()) {
        m_nPulledAtStart = m_pDevice->BytesPulled();
        m_pDevice->Start();
    }
    // The sound system pulls its first buffer at once and then may wait a long while before it
    // plays: the device counts as playing once it has pulled more than two buffers.
    const bool playing = m_pDevice->BytesPulled() - m_nPulledAtStart > 4 * CDirectSoundAudio::kFrameBytes;
    // In frames, so a long block fills what room there is; the rest waits for the caller.
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
    int written = 0;
    for (const int total = count * 2; written < total;) {
        const int n = std::min(CDirectSoundAudio::kFrameBytes, total - written);
        if (m_pDevice->WritePlayback(bytes + written, n) != 0) {
            break;
        }
        written += n;
        m_nWritten += n;
    }
    if (!playing) {
        m_nDroppedAtStart += count * 2 - written;
        return count;
    }
    return written / 2;
}

void CPlaySound::Stop() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_pDevice && m_pDevice->IsRunning()) {
        m_pDevice->Stop();
    }
}

bool CPlaySound::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_pDevice && m_pDevice->IsRunning();
}

bool CPlaySound::HoldsSound() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_pDevice && m_pDevice->HoldsSound();
}

long long CPlaySound::BytesPulled() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_pDevice ? m_pDevice->BytesPulled() : 0;
}

long long CPlaySound::BytesPlayed() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_pDevice ? m_pDevice->BytesPlayed() : 0;
}
