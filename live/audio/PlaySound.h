// The sound of a recording that a video window plays: a sound device of the window's own (the
// live pump gives the shared device up meanwhile), made on the first block that may be heard and
// kept until the window goes. Blocks arrive on the player's decoder thread; Stop comes from the
// GUI thread. One lock orders them, so after Stop returns no block of an older wish is written.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

class CDirectSoundAudio;

class CPlaySound {
public:
    CPlaySound();
    ~CPlaySound();
    CPlaySound(const CPlaySound&) = delete;
    CPlaySound& operator=(const CPlaySound&) = delete;

    // One block of 8000 Hz mono samples. allowed: a recording plays with sound (the program-wide
    // flag); while it is clear a running device is stopped. wanted: the window's sound is on; read
    // under the lock, so a wish changed before Stop is seen by every later block.
    // Returns the samples taken: all of them unless the device, once it plays, is full, when the
    // rest is for the caller to offer again. Until the sound system plays, what does not fit is
    // dropped, so a slow start does not put the sound behind the pictures for good; sound not to
    // be heard counts as taken.
    int Deliver(const unsigned short* samples, int count, bool allowed, const std::atomic<bool>& wanted);
    // Stops the device (what it still holds is not played); the next heard block starts it again.
    void Stop();

    bool IsRunning() const;
    // The running device still has sound of the recording to play out (see CDirectSoundAudio).
    bool HoldsSound() const;
    // Bytes handed to the device since it was made (tests).
    long long BytesWritten() const { return m_nWritten; }
    // Bytes dropped for want of room before the sound system played (tests, benchmarks).
    long long BytesDroppedAtStart() const { return m_nDroppedAtStart; }
    // Bytes the running device has pulled, and of those the recording's: the rest it played as
    // silence because none had come (benchmarks). 0 before the first heard block.
    long long BytesPulled() const;
    long long BytesPlayed() const;

private:
    mutable std::mutex m_Lock;
    std::unique_ptr<CDirectSoundAudio> m_pDevice;
    std::atomic<long long> m_nWritten{0};
    std::atomic<long long> m_nDroppedAtStart{0};
    long long m_nPulledAtStart = 0;  // under the lock
};
