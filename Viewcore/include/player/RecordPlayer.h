#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "camera/Callbacks.h"
#include "os/OsTicker.h"
#include "session/VideoSession.h"

// Plays one recorded AVI file at a time into the caller's callbacks on a clock of real time:
// pause, speed levels, seek, frame and second steps, and a snapshot of the next picture.
// Commands come from one thread (the UI); pictures arrive on the session's decoder thread and are
// handed on at their time there; sound is handed on by the 2 ms ticker as the clock reaches it.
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
    // The file's frame interval in whole milliseconds and the speed level's pace in 2 ms ticks, as
    // figures: the clock itself runs on the file's exact rate.
    int GetFrameInterval() const { return m_nFrameInterval; }
    int GetTicksPerFrame() const { return m_nTicksPerFrame; }
    int64_t GetFrameCount() const { return m_nFrames; }
    // Pictures passed over because a later one was already due (the machine fell behind).
    int64_t GetSkippedCount() const { return m_nSkipped; }
    // Sound samples let go because the callback's device still refused them half a second
    // behind the clock.
    int64_t GetLostSoundSamples() const { return m_nSoundLostSamples; }
    // The pacing ticker sleeps (nothing plays, or it is paused). For tests and benchmarks.
    bool IsTickerIdle() const { return m_ticker.IsIdle(); }
    uint64_t GetPacingTicks() const { return m_ticker.TickCount(); }

    // Replacing or removing returns only when no call to the old callback is running.
    int SetVideoBufCallBack(VideoBufCallBack fn, void* user);
    // The audio callback gets 8000 Hz mono pieces at their time; it returns -n when its device
    // had no room for the last n samples, which it is offered again at the next tick.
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
    struct SoundPiece {
        int64_t atUs;  // file time of its first sample
        bool atOnce;   // handed on as it comes (no time, or far ahead of the pictures)
        std::vector<unsigned short> samples;
    };

    // A seek or step was asked for: what waits for its time is from before it.
    void NoteRequest();
    // Under m_frameMutex. The clock's file time (microseconds) at now; the wall time at which it
    // reaches a file time (running clock only); the clock set to a file time from now on.
    int64_t PositionUs(int64_t nowUs) const;
    int64_t WallAtUs(int64_t fileUs) const;
    void SetClock(int64_t fileUs, int64_t nowUs);
    int64_t SlotUs(int64_t slot) const;
    int64_t SlotAt(int64_t fileUs) const;
    void PublishShown(int64_t nowUs);
    // Decoder thread: waits until the picture of this slot is due; false when it is not shown (a
    // stop, seek or step made it moot, or a later picture is due already).
    bool WaitForPicture(int64_t slot, int64_t nextSlot);
    // Ticker thread: hands on the sound the clock has reached.
    void HandOnSound();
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

    // The clock, under m_frameMutex: the file time on screen is m_nAnchorUs + (now -
    // m_nAnchorWallUs) x speed while it runs (set, not paused), m_nAnchorUs while paused. It is
    // set by the first picture after PlayFile and by every seek or step that lands, and moved on
    // to now by a pause, a resume and a speed change; it never counts ticks.
    std::mutex m_frameMutex;
    std::condition_variable m_frameCond;
    std::atomic<int> m_nTicksPerFrame{20};
    bool m_bClockSet = false;
    int64_t m_nAnchorUs = 0;
    int64_t m_nAnchorWallUs = 0;
    int m_nSpeedNum = 1;  // speed = m_nSpeedNum / m_nSpeedDen
    int m_nSpeedDen = 1;
    int64_t m_nRateNum = 25;  // the file's slots per second, m_nRateNum / m_nRateDen
    int64_t m_nRateDen = 1;
    // The furthest slot handed on: where the position ends for a file without a frame count.
    int64_t m_nLastSlotSeen = -1;
    std::deque<SoundPiece> m_sound;  // sound waiting for its time, in file order
    int64_t m_nSoundQueuedUs = 0;
    bool m_bSoundInHand = false;  // the ticker is handing sound on, under m_frameMutex
    std::atomic<int64_t> m_nSoundLostSamples{0};
    std::atomic<int64_t> m_nSkipped{0};
    bool m_bOpening = false;                          // PlayFile is opening the file, under m_frameMutex
    uint64_t m_nRequests = 0;                         // seeks and steps asked for, under m_frameMutex
    std::atomic<FFMpegContext*> m_pContext{nullptr};  // of the file playing
    COsTicker m_ticker;
};
