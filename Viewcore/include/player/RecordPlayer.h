#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "camera/Callbacks.h"
#include "os/OsTicker.h"
#include "session/VideoSession.h"

// Plays one recorded AVI file at a time into the caller's callbacks, paced by a 2 ms ticker:
// pause, speed levels, seek, frame and second steps, and a snapshot of the next picture.
// Commands come from one thread (the UI); pictures arrive on the session's decoder thread.
class CRecordPlayer : public CVideoSessionOwner {
public:
    CRecordPlayer();
    ~CRecordPlayer();
    CRecordPlayer(const CRecordPlayer&) = delete;
    CRecordPlayer& operator=(const CRecordPlayer&) = delete;

    // path in UTF-8. -1 when a file is playing already or the file does not open.
    int PlayFile(const std::string& path, bool yuvOutput);
    int Stop();
    int Pause();
    int Resume();
    // Only while paused: amount frames (or seconds) forward or back.
    int NextStep(int amount, bool inSeconds);
    int LastStep(int amount, bool inSeconds);
    int SeekTime(int seconds);
    // 0/100 normal, 1..4 slower (16x..2x), 101..104 faster (2x..16x).
    int SetSpeedLevel(int level);
    int GetDuration();
    int GetCurrTime();
    // The file has been read to its end and every packet decoded.
    bool IsPlayFinish();
    bool IsPlaying() const { return m_bPlaying; }
    bool IsPaused() const { return m_bPaused; }
    int GetFrameInterval() const { return m_nFrameInterval; }
    int GetTicksPerFrame() const { return m_nTicksPerFrame; }
    int64_t GetFrameCount() const { return m_nFrames; }
    // The pacing ticker sleeps (nothing plays, or it is paused). For tests and benchmarks.
    bool IsTickerIdle() const { return m_ticker.IsIdle(); }
    uint64_t GetPacingTicks() const { return m_ticker.TickCount(); }

    // Replacing or removing returns only when no call to the old callback is running.
    int SetVideoBufCallBack(VideoBufCallBack fn, void* user);
    int SetAudioBufCallBack(AudioBufCallBack fn, void* user);

    // Snapshots go to "<root>/ZTX/PLAY-IMAGE-MANUAL"; the root itself is never created.
    int SetSaveDir(const std::string& root);
    // The picture delivered next is saved.
    int SaveImage();
    int GetImagePath(std::string& path);

    int DoVideoBuffer(CVideoSession* session, unsigned char* data, int width, int height) override;
    int DoAudioBuffer(CVideoSession* session, unsigned short* samples, int count) override;
    void PlayTimerProc();

private:
    void SignalFrame();
    void RestartPacing();
    // A seek or step was asked for: what waits for its slot is from before it.
    void NoteRequest();
    // Waits until the file's slot clock reaches slot, one slot per pacing signal (a held picture
    // stays on screen meanwhile). False when a stop, seek or step makes the wait moot.
    bool WaitForSlot(int64_t slot, bool picture);
    void SetClock(int64_t slot);  // under m_frameMutex
    void EndOpening();
    // Until PlayFile has finished: whether the file plays.
    bool WaitUntilPlaying();

    std::atomic<int> m_bYuv{1};
    std::atomic<bool> m_bPlaying{false};
    std::atomic<bool> m_bPaused{false};
    std::atomic<int> m_nSpeedLevel{0};
    std::atomic<int> m_nFrameInterval{40};
    std::atomic<int64_t> m_nFrames{0};
    std::atomic<int> m_nLastSeek{0};
    std::atomic<bool> m_bInDeliver{false};
    std::atomic<int64_t> m_nLastDeliverMs{0};

    std::mutex m_snapLock;
    std::string m_saveRoot;
    std::string m_snapPath;
    bool m_bSnapPending = false;

    CFileVideoSession m_session;

    std::recursive_mutex m_cbLock;
    VideoBufCallBack m_pfnVideo = nullptr;
    void* m_pVideoUser = nullptr;
    std::recursive_mutex m_audioLock;
    AudioBufCallBack m_pfnAudio = nullptr;
    void* m_pAudioUser = nullptr;

    // Frame pacing: the ticker posts one signal per frame, the decoder takes one per picture.
    std::mutex m_frameMutex;
    std::condition_variable m_frameCond;
    int m_nSignals = 0;
    std::atomic<int> m_nTicksPerFrame{20};
    std::atomic<int> m_nTickCount{-1};     // -1: pacing restarts with the next picture
    std::atomic<int64_t> m_nNextDueUs{0};  // when the next picture is due (steady clock)
    // The position: the slot on screen, -1 until the first picture. Written under m_frameMutex.
    std::atomic<int64_t> m_nClockSlot{-1};
    bool m_bOpening = false;                          // PlayFile is opening the file, under m_frameMutex
    uint64_t m_nRequests = 0;                         // seeks and steps asked for, under m_frameMutex
    std::atomic<FFMpegContext*> m_pContext{nullptr};  // of the file playing
    COsTicker m_ticker;
};
