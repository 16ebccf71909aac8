// Live sound of the main window: the 40 ms pump that mixes every unmuted camera into the
// talk-back device, opens the microphone only while a call that we placed is established, and
// hands the video windows' audio to the mixer (the windows' audio outlet).
// Made and ended on the GUI thread after the QApplication; the tick runs on the pump thread, the
// outlet on the engine's decoder threads and the GUI thread.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "live/audio/AudioMixer.h"

class CAudioPump;
class CDirectSoundAudio;
class CVideoWnd;

class CLiveSound {
public:
    struct Options {
        std::string captureName;   // "" = the default device
        std::string playbackName;  // "" = the default device
        std::chrono::nanoseconds period = std::chrono::milliseconds(40);
    };

    explicit CLiveSound(CAudioMixer& mixer) : CLiveSound(mixer, Options{}) {}
    CLiveSound(CAudioMixer& mixer, Options options);
    ~CLiveSound();
    CLiveSound(const CLiveSound&) = delete;
    CLiveSound& operator=(const CLiveSound&) = delete;

    // For tests and the diagnostics: the talk-back device of the moment (may go away at the next
    // tick), and whether the microphone is open.
    bool HasTalkDevice() const;
    bool IsCaptureOpen() const;
    long long Ticks() const;
    // The window's source in the mixer (invalid when it has none).
    CAudioMixer::SourceHandle SourceOf(const CVideoWnd* window) const;

private:
    void PumpAudio();
    void Outlet(CVideoWnd* window, const unsigned short* samples, int count, bool active);

    CAudioMixer& m_Mixer;
    Options m_Options;
    std::unique_ptr<CDirectSoundAudio> m_pTalkAudio;  // pump thread only
    std::atomic<bool> m_bTalk{false}, m_bCapture{false};
    int m_nCaptureRetry = 0;
    mutable std::mutex m_SourcesLock;
    std::map<const CVideoWnd*, CAudioMixer::SourceHandle> m_Sources;
    std::unique_ptr<CAudioPump> m_pPump;
};

// The talk-back device's capture callback: G.711 mu-law to the SIP intercom, which sends it only
// during its established call.
int TalkCaptureCallback(int user, const unsigned char* pcm, int bytes);
