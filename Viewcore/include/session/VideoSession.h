#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "media/VideoFrame.h"
#include "os/Os.h"
#include "session/OpenFailure.h"

class CVideoSession;
struct AviMendJob;
class COvP2PCamera;
struct FFMpegContext;

// What owns a session and receives its pictures and samples (CIpCamera, CRecordPlayer).
// Called on the session's decoder thread.
class CVideoSessionOwner {
public:
    virtual int DoVideoBuffer(CVideoSession* session, unsigned char* data, int width, int height) = 0;
    // The decoded picture with its planes; the default hands its contiguous form (the one asked
    // for at VideoInit) to DoVideoBuffer.
    virtual int DoVideoFrame(CVideoSession* session, CVideoFrame& frame) {
        unsigned char* data = frame.Data();
        return data != nullptr ? DoVideoBuffer(session, data, frame.Width(), frame.Height()) : -1;
    }
    virtual int DoAudioBuffer(CVideoSession* session, unsigned short* samples, int count) = 0;
    // A live source's reader is about to handle a video key frame (reader thread, no lock held):
    // the moment where a recording can move to a new file without losing a frame.
    virtual void OnVideoKeyFrame(CVideoSession* session) {}

protected:
    ~CVideoSessionOwner() = default;
};

// One media pipeline owned by a camera or the record player. Closed -> VideoInit -> open ->
// VideoFree -> closed; it can be opened again.
class CVideoSession {
public:
    CVideoSession();
    virtual ~CVideoSession();
    CVideoSession(const CVideoSession&) = delete;
    CVideoSession& operator=(const CVideoSession&) = delete;

    // -1 when already open or the source cannot be opened. With a P2P link set, url is unused.
    int VideoInit(CVideoSessionOwner* owner, const char* url, int yuvOutput);
    int VideoFree();
    bool IsOpened() const { return m_bOpened.load(); }
    // The media library's code of the last VideoInit's refused open (a negative AVERROR), 0 after
    // a successful one or a failure without such a code. Any thread.
    int LastOpenError() const { return m_nOpenError.load(); }
    // Why the last VideoInit of a URL source failed (kNone after a successful one). Any thread.
    OpenFailure LastOpenFailure() const { return m_openFailure.load(); }
    // A live source's next VideoInit may take the open deadline setting, doubled for each open in
    // a row that ended at its deadline without a picture, up to a minute; a successful open
    // returns it to the setting. Any thread.
    int NextOpenDeadlineMs() const;
    // Those opens in a row; a camera hands them on to the session that reopens its stream.
    int OpenDeadlineFailures() const { return m_nDeadlineFailures.load(); }
    void SetOpenDeadlineFailures(int n) { m_nDeadlineFailures = n; }

    int GetVideoWidth();
    int GetVideoHeight();
    int SetDecodeEnbale(int enable);
    int SetSmoothStream(int mode);
    // One 2 ms pacing tick; -1 when not open.
    int SendVideoCond();
    // Whether pacing ticks do anything here: a live session, open, decoding, smooth mode on.
    bool NeedsPacing();
    // Frames per second as an integer; -1 when not open.
    int GetFrequency();

    void SetP2PCamera(COvP2PCamera* cam) { m_pP2PCamera = cam; }
    COvP2PCamera* GetP2PCamera() const { return m_pP2PCamera; }
    // The open context, for the engine's own use (camera recording); NULL while closed.
    FFMpegContext* GetContext() { return m_pContext; }

    virtual int DoVideoBuffer(unsigned char* data, int width, int height) { return 0; }
    // Decoder thread: the picture with its planes; the default passes its contiguous form on.
    virtual int DoVideoFrame(CVideoFrame& frame) {
        unsigned char* data = frame.Data();
        return data != nullptr ? DoVideoBuffer(data, frame.Width(), frame.Height()) : -1;
    }
    virtual int DoAudioBuffer(unsigned short* samples, int count) { return 0; }
    virtual void OnVideoKeyFrame() {}

    // The decoder's wait before a video packet while smooth mode is on.
    static void SessionPaceWait(FFMpegContext* ctx);

protected:
    CVideoSessionOwner* Owner() const { return m_pOwner.load(); }

    FFMpegContext* m_pContext = nullptr;  // written under m_ctxLock by VideoInit/VideoFree
    std::atomic<int> m_bOpened{0};
    std::atomic<int> m_nOpenError{0};
    std::atomic<OpenFailure> m_openFailure{OpenFailure::kNone};
    std::atomic<int> m_nDeadlineFailures{0};
    std::atomic<CVideoSessionOwner*> m_pOwner{nullptr};
    int m_bFile = 0;
    COvP2PCamera* m_pP2PCamera = nullptr;
    OsCond* m_pPaceCond = nullptr;
    OsMutex* m_pPaceMutex = nullptr;
    int m_nPaceTick = 0;  // pacing thread only
    std::atomic<int> m_nSmoothMode{0};
    int m_nPaceAdjust = 0;  // pacing thread only
    std::mutex m_ctxLock;   // guards m_pContext against the pacing thread and other callers
    // Held while a recording file is opened or closed, which can take as long as the disk does;
    // VideoFree waits for it before the context goes. Taken before m_ctxLock, and never by the
    // pacing tick, which holds only m_ctxLock and only briefly.
    std::mutex m_recordLock;
    // The open context, read under m_ctxLock.
    FFMpegContext* Context();
};

// A camera's live session (RTSP URL or P2P device).
class CUrlVideoSession : public CVideoSession {
public:
    void SetName(const char* name);
    const char* GetName() const { return m_szName; }

    int DoVideoBuffer(unsigned char* data, int width, int height) override;
    int DoVideoFrame(CVideoFrame& frame) override;
    int DoAudioBuffer(unsigned short* samples, int count) override;
    void OnVideoKeyFrame() override;

    // Stops a running recording and starts a new one; -1 when not open or the file fails.
    int StartSaveAvi(const char* utf8Path);
    // The same, but the file is made at the recording's first picture by the path pathOf gives
    // (from how long ago that picture came), so it is named by that picture's time. pathOf runs on
    // the reader thread under the stream's record lock.
    int StartSaveAviAtFirstPicture(std::function<std::string(int64_t agoMs)> pathOf);
    // Stops the recording; a file that got no video frame is removed. frames and seconds, when
    // given, receive what the file holds: its video frames and its length in whole seconds plus
    // one (both 0 for a removed file). -1 when not open or nothing was recording. With mend
    // given, a file that needs mending is left to it (see FFMpegStopSaveAvi).
    int StopSaveAvi(int64_t* frames = nullptr, int* seconds = nullptr, AviMendJob* mend = nullptr);
    int SetPreSave(int seconds);
    int GetSaveAviDurationSec();
    // A recording is open and a video frame has reached its file.
    bool IsRecordWritten();
    // The failed write (an AVERROR) that ended writing to the open recording, 0 when none.
    int GetRecordWriteError();
    // A recording is open and its pictures reach the disk.
    bool IsRecordOnDisk();
    // The files closed at splits that are still open for their last sound, by the paths they
    // were written under, oldest first.
    std::vector<std::string> ClosingRecordPaths();
    // Has such a file, by that path, named by `named` once it is whole (see
    // FFMpegNameClosingAviWhenWhole); false when it is not held.
    bool NameClosingRecordWhenWhole(const std::string& path, std::function<void(bool whole)> named);
    bool IsPlayFinish();

private:
    int StopRecording(FFMpegContext* ctx, int64_t* frames = nullptr, int* seconds = nullptr,
                      AviMendJob* mend = nullptr);  // m_recordLock held

    char m_szName[256] = {};
};

// A recorded file's session, paced by the record player.
class CFileVideoSession : public CVideoSession {
public:
    CFileVideoSession() { m_bFile = 1; }

    int DoVideoBuffer(unsigned char* data, int width, int height) override;
    int DoVideoFrame(CVideoFrame& frame) override;
    int DoAudioBuffer(unsigned short* samples, int count) override;

    int Pause();
    int Resume();
    int SetSpeedLevel(int level);
    int GetTotalDuration();
    int GetCurrTime();
    int SeekTime(int seconds);
    int NextStep(int amount, int inSeconds);
    int LastStep(int amount, int inSeconds);
    bool IsPlayFinish();
};
