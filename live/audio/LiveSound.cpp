#include "live/audio/LiveSound.h"

#include <cstring>

#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "live/audio/AudioPump.h"
#include "live/audio/DirectSoundAudio.h"
#include "live/audio/MuLaw.h"
#include "sip/OvSipClientManager.h"

namespace {
constexpr int kCaptureRetryTicks = 25;  // a microphone that failed to open is tried once a second
}

int TalkCaptureCallback(int /*user*/, const unsigned char* pcm, int bytes) {
    const int n = bytes / 2;
    if (pcm == nullptr || n <= 0 || n > CDirectSoundAudio::kFrameBytes) {
        return 0;
    }
    int16_t samples[CDirectSoundAudio::kFrameBytes];
    uint8_t codes[CDirectSoundAudio::kFrameBytes];
    std::memcpy(samples, pcm, static_cast<size_t>(n) * 2);
    MuLawEncodeBlock(samples, n, codes);
    COvSipClientManager::SendToInstance(codes, n);
    return 0;
}

CLiveSound::CLiveSound(CAudioMixer& mixer, Options options) : m_Mixer(mixer), m_Options(std::move(options)) {
    m_Mixer.SetFrameSink([this](const unsigned char* frame, int bytes) {
        if (m_pTalkAudio && m_pTalkAudio->HasRoom()) {
            m_pTalkAudio->WritePlayback(frame, bytes);
        }
    });
    CVideoWnd::SetAudioOutlet(
        [this](CVideoWnd* w, const unsigned short* s, int n, bool active) { Outlet(w, s, n, active); });
    m_pPump = std::make_unique<CAudioPump>([this] { PumpAudio(); }, m_Options.period);
}

CLiveSound::~CLiveSound() {
    CVideoWnd::SetAudioOutlet(nullptr);
    m_pPump.reset();
    m_Mixer.SetFrameSink(nullptr);
    if (m_pTalkAudio) {
        m_pTalkAudio->Close();
        m_pTalkAudio.reset();
    }
    std::lock_guard<std::mutex> lock(m_SourcesLock);
    for (const auto& [window, handle] : m_Sources) {
        m_Mixer.RemoveSource(handle);
    }
    m_Sources.clear();
}

bool CLiveSound::HasTalkDevice() const {
    return m_bTalk;
}
bool CLiveSound::IsCaptureOpen() const {
    return m_bCapture;
}
long long CLiveSound::Ticks() const {
    return m_pPump ? m_pPump->Ticks() : 0;
}

CAudioMixer::SourceHandle CLiveSound::SourceOf(const CVideoWnd* window) const {
    std::lock_guard<std::mutex> lock(m_SourcesLock);
    auto it = m_Sources.find(window);
    return it != m_Sources.end() ? it->second : CAudioMixer::SourceHandle{};
}

void CLiveSound::PumpAudio() {
    if (g_bPlaybackAudio) {  // a recording plays with sound: the device is its own
        if (m_pTalkAudio) {
            m_pTalkAudio->Close();
            m_pTalkAudio.reset();
            m_bTalk = false;
            m_bCapture = false;
        }
        return;
    }
    if (!m_pTalkAudio) {
        m_pTalkAudio = std::make_unique<CDirectSoundAudio>(m_Options.captureName.c_str(),
                                                           m_Options.playbackName.c_str());
        m_pTalkAudio->Open(m_Options.captureName.c_str(), m_Options.playbackName.c_str(),
                           &TalkCaptureCallback, 0);
        m_pTalkAudio->Start();
        m_bTalk = true;
    }
    // The microphone is open only while a call that we placed is established.
    const bool call = COvSipClientManager::AnyCallEstablished();
    if (call && !m_pTalkAudio->IsCaptureOpen()) {
        if (m_nCaptureRetry <= 0) {
            if (m_pTalkAudio->OpenCapture() != 0) {
                m_nCaptureRetry = kCaptureRetryTicks;
            }
        } else {
            --m_nCaptureRetry;
        }
    } else if (!call && m_pTalkAudio->IsCaptureOpen()) {
        m_pTalkAudio->CloseCapture();
        m_nCaptureRetry = 0;
    }
    m_bCapture = m_pTalkAudio->IsCaptureOpen();
    // Every tick mixes, so the sources keep their pace; the frame is written only while the
    // device has room for it (the frame sink above), else it is dropped.
    m_Mixer.MixFrame();
}

void CLiveSound::Outlet(CVideoWnd* window, const unsigned short* samples, int count, bool active) {
    std::lock_guard<std::mutex> lock(m_SourcesLock);
    auto it = m_Sources.find(window);
    if (!active) {  // muted, or the window stops its display or goes away
        if (it != m_Sources.end()) {
            m_Mixer.RemoveSource(it->second);
            m_Sources.erase(it);
        }
        return;
    }
    if (it == m_Sources.end() || !m_Mixer.Write(it->second, nullptr, 0)) {
        // The first block makes the source and is not heard; with all slots taken the window
        // stays silent until one frees up.
        if (it != m_Sources.end()) {
            m_Sources.erase(it);
        }
        const CAudioMixer::SourceHandle h = m_Mixer.AddSource();
        if (h.Valid()) {
            m_Mixer.SetActive(h, true);
            m_Sources[window] = h;
        }
        return;
    }
    if (samples != nullptr && count > 0) {
        m_Mixer.Write(it->second, reinterpret_cast<const unsigned char*>(samples), count * 2);
    }
}
