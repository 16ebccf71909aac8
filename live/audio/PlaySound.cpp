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

void CPlaySound::Deliver(const unsigned short* samples, int count, bool allowed,
                         const std::atomic<bool>& wanted) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!allowed) {
        if (m_pDevice && m_pDevice->IsRunning()) {
            m_pDevice->Stop();
        }
        return;
    }
    if (!wanted || samples == nullptr || count <= 0) {
        return;
    }
    if (!m_pDevice) {
        m_pDevice = std::make_unique<CDirectSoundAudio>("", "");
        m_pDevice->Open("", "", &NoCapture, 0);
    }
    if (!m_pDevice->IsRunning()) {
        m_pDevice->Start();
    }
    // In frames, so a long block fills what room there is instead of being dropped whole.
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
    for (int off = 0, total = count * 2; off < total; off += CDirectSoundAudio::kFrameBytes) {
        const int n = std::min(CDirectSoundAudio::kFrameBytes, total - off);
        if (m_pDevice->WritePlayback(bytes + off, n) != 0) {
            break;
        }
        m_nWritten += n;
    }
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

long long CPlaySound::BytesPulled() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_pDevice ? m_pDevice->BytesPulled() : 0;
}

long long CPlaySound::BytesPlayed() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_pDevice ? m_pDevice->BytesPlayed() : 0;
}
