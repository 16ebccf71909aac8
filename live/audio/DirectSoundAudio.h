// A two-way sound device for 8000 Hz 16-bit mono PCM in 40 ms frames of 640 bytes, on Qt
// Multimedia. Playback: the sound system pulls from a ring that WritePlayback fills; what was not
// written plays as silence. Capture: opened only on request (OpenCapture) and never by Open, so
// playing sound never turns the microphone on; each captured 640-byte frame goes to the capture callback on
// the device's own thread. Any thread but the device's own may call the public functions; no device means
// silence and a trace, never a failure of the caller.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CDirectSoundAudio {
public:
    static constexpr int kFrameBytes = 640;
    static constexpr int kRingBytes = 15360;  // 960 ms

    // (user value, PCM bytes, byte count); the bytes are valid only during the call.
    using CaptureCallback = int (*)(int user, const unsigned char* pcm, int bytes);

    CDirectSoundAudio(const char* captureName, const char* playbackName);
    virtual ~CDirectSoundAudio();
    CDirectSoundAudio(const CDirectSoundAudio&) = delete;
    CDirectSoundAudio& operator=(const CDirectSoundAudio&) = delete;

    // Finds the playback device whose description contains the name (empty or null: the
    // default) and notes the capture name and callback for OpenCapture. -1 when already open.
    int Open(const char* captureName, const char* playbackName, CaptureCallback callback, int user);
    // Starts playback; -1 when not open or already running.
    int Start();
    // -1 when not open or not running.
    int Stop();
    // Stops when running, closes capture and playback; -1 when not open.
    int Close();
    // Appends one block to the playback ring; -1 when not open or when 80 ms already wait to be
    // played (the block is dropped, what is queued plays on).
    int WritePlayback(const unsigned char* pcm, int bytes);
    // One more 40 ms block fits under the 80 ms bound.
    bool HasRoom() const;

    // Opens and starts the microphone; -1 when no capture device matches or it fails to start.
    int OpenCapture();
    // A capture device that OpenCapture would take exists (name as for Open). GUI thread.
    static bool HasCaptureDevice(const char* captureName);
    void CloseCapture();

    bool IsOpen() const { return m_bOpen; }
    bool IsRunning() const { return m_bRunning; }
    bool IsPlaybackOpen() const { return m_bPlaybackOpen; }
    bool IsCaptureOpen() const { return m_bCaptureOpen; }
    // Bytes that the sound system has pulled, and of those the ones that were real samples.
    long long BytesPulled() const { return m_nPulled; }
    long long BytesPlayed() const { return m_nPlayed; }
    // Real samples written and not yet played out: in the ring, or in the sound system's buffer
    // (less than a buffer of silence pulled since the last of them). False once the running
    // device has pulled nothing for half a second.
    bool HoldsSound() const;
    long long FramesCaptured() const { return m_nCaptured; }

    struct Impl;

private:
    void RunOnDeviceThread(const std::function<void()>& f);

    std::unique_ptr<Impl> m_pImpl;
    std::string m_szCaptureName, m_szPlaybackName;
    CaptureCallback m_pfnCapture = nullptr;
    int m_nUser = -1;
    std::atomic<bool> m_bOpen{false}, m_bRunning{false}, m_bOpening{false};
    std::atomic<bool> m_bPlaybackOpen{false}, m_bCaptureOpen{false};
    std::atomic<long long> m_nPulled{0}, m_nPlayed{0}, m_nCaptured{0};
    std::atomic<long long> m_nSilenceTail{0};  // silence pulled since the last real byte
    std::atomic<long long> m_nLastPullMs{0};   // steady clock
};
