#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "camera/Callbacks.h"
#include "motion/MotionDetector.h"
#include "schedule/TimeManager.h"
#include "session/OpenFailure.h"
#include "session/VideoSession.h"

class COvP2PCamera;
struct AviMendJob;

// One camera: a main and an optional sub stream, the frame pipeline (motion, snapshots, motion
// recording, up to 16 listeners, one primary callback), recording and schedules. Created and
// deleted only by CIpCameraManager. Texts are UTF-8.
class CIpCamera : public CVideoSessionOwner {
public:
    static constexpr int kMaxListeners = 16;

    CIpCamera();
    ~CIpCamera();
    CIpCamera(const CIpCamera&) = delete;
    CIpCamera& operator=(const CIpCamera&) = delete;

    // --- identity -------------------------------------------------------------------------
    int SetInfo(int id, const std::string& name, const std::string& ipAddr, bool p2p);
    int GetCameraId() const { return m_nCameraId; }
    std::string GetName() const;
    // At most 255 bytes, cut on a character boundary. With a save folder set, the folder follows
    // the name (the file being written stays where it is); the same name changes nothing.
    void SetName(const std::string& name);
    std::string GetIpAddr() const;
    bool IsP2P() const { return m_bP2P; }
    COvP2PCamera* GetP2PCamera() const { return m_pP2PCamera; }

    // --- shared state read and written by the main program -----------------------------------
    std::atomic<int> m_nMotionCount{0};    // motion events not yet taken (0 to 4); decrement to take one
    std::atomic<int> m_nMaxFileSec{1800};  // file length of manual and schedule recordings
    std::atomic<int> m_bFrameEnable{1};    // pictures are processed only while 1
    std::atomic<int> m_nRecordFlags{0};    // bit 2 motion recording, bit 4 schedule recording
    CTimeManager m_TimeManager;            // the main program calls Free() when it retires a camera

    // --- frame path (decoder threads) ------------------------------------------------------
    int DoVideoBuffer(CVideoSession* session, unsigned char* data, int width, int height) override;
    int DoVideoFrame(CVideoSession* session, CVideoFrame& frame) override;
    int DoAudioBuffer(CVideoSession* session, unsigned short* samples, int count) override;
    void OnVideoKeyFrame(CVideoSession* session) override;  // reader thread: due splits happen here
    int DoReverseEvent(void* a, void* b, void* c) { return 0; }

    // --- callbacks and listeners -------------------------------------------------------------
    // Setting, replacing or removing returns only when no call to the old callback is running.
    int SetVideoBufCallBack(VideoBufCallBack fn, void* user);
    // The same primary slot for a consumer that takes the picture itself (planes, or RGB at its
    // own size) instead of the contiguous buffer; replaces a data callback and vice versa.
    int SetVideoFrameCallBack(VideoFrameCallBack fn, void* user);
    int SetAudioBufCallBack(AudioBufCallBack fn, void* user);
    bool IsVideoCallbackSet() const;  // a live view is attached
    int AddCallback(VideoBufCallBack fn, void* user);
    int AddFrameCallback(VideoFrameCallBack fn, void* user);
    int RemoveCallback(void* user);
    bool IsExistCallback() const;
    void SetPolling(bool on) { m_bPolling = on; }
    bool IsPolling() const { return m_bPolling; }
    void IpcLock();
    void IpcUnLock();

    // --- streams --------------------------------------------------------------------------
    int OpenMainStreamVideo(const std::string& url, bool yuvOutput);
    int CloseMainStreamVideo();
    int OpenSubStreamVideo(const std::string& url, bool yuvOutput);
    int CloseSubStreamVideo();
    bool IsMainVideoOpenSuc();
    bool IsSubVideoOpenSuc();
    bool IsMainVideoFinish();
    bool IsSubVideoFinish();
    bool HasSubStream();  // a distinct sub stream is open
    // The last open of the main stream failed because the source refused the user name and
    // password (its RTSP or HTTP answer 401), as against a source that cannot be reached.
    bool IsMainAuthRefused() const;
    // Why the last open of the main stream failed (kNone after a successful one).
    OpenFailure MainOpenFailure() const;
    std::string GetMainUrl() const;  // empty: the main stream never opened
    std::string GetSubUrl() const;
    void ClearSubUrl();
    int ForceDecode(bool enable, bool mainOnly);
    int GetForceDecode() const { return m_nForceDecode; }
    int SetDecodeEnable(bool main, bool enable);
    int SetSmoothStream(int mode);
    int SendVideoCond();
    // Whether a session of this camera takes pacing ticks now.
    bool NeedsPacing();
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }

    // --- P2P (IpCameraP2P.cpp) -----------------------------------------------------------
    int InitP2pCam(const std::string& macId, const std::string& user, const std::string& password);
    int ReOpenP2pSession(const std::string& macId, const std::string& user, const std::string& password);

    // --- display ----------------------------------------------------------------------------
    int StopDisplay() { return 0; }

    // --- recording and snapshots ----------------------------------------------------------------
    // Camera folder below root ("<root>/ZTX/<name>+<id>"); the root itself is never created.
    int SetSaveDir(const std::string& root);
    std::string GetSaveDir() const;
    int GetAviPath(std::string& path, int type);
    // The same for a file whose first picture came at wallMs (milliseconds since the epoch).
    int GetAviPathAt(std::string& path, int type, int64_t wallMs);
    int GetImagePath(std::string& path, int type);
    int StartSaveAvi(int type);  // 1 manual, 2 motion, 4 schedule; 0 started, -1 not
    int StopSaveAvi(int type);   // closes the open file, clears the type bits
    int ResetSaveAvi(int suspend);
    int GetSaveAviType();            // record type bits wanted or running
    std::string GetAviRecordPath();  // the file being written, empty when none (or before its first picture)
    // Every file of this camera a writer holds open: the one being written and the one closed at
    // the last split while it still waits for its last sound.
    std::vector<std::string> GetHeldRecordPaths();
    // m_nRecordFlags once the open file has received a video frame, else 0 (the record mark); it
    // takes no camera lock, so a paint never waits for a file switch.
    int GetWrittenRecordFlags();
    // While a failed write keeps this camera from recording what it should: the failure (an
    // AVERROR; 0 once a new file reaches the disk or recording is no longer wanted) and the
    // recording root it happened on. No camera lock.
    int GetRecordWriteError(std::string* root) const;
    int SaveImage(int type, int count);  // 1 manual, 2 motion; count snapshots about 1 s apart
    int SetMotionSaveType(int type, int snapshotCount, int recordSeconds);
    int SetPreSave(int seconds);
    int OnSaveTimer();
    int OnTimer();  // manager thread, every 50 ms

    // --- schedules and motion settings ---------------------------------------------------------
    int AddAutoSaveTime(const _record_time_t& entry) { return m_TimeManager.AddAutoSaveTime(entry); }
    int ResetAutoSaveTime() { return m_TimeManager.ResetAutoSaveTime(); }
    int AddMotionSaveTime(const _record_time_t& entry) { return m_TimeManager.AddMotionSaveTime(entry); }
    int ResetMotionSaveTime() { return m_TimeManager.ResetMotionSaveTime(); }
    int NotifyAutoSave(int on);
    int NotifyMotionSave(int on);
    int SetMotionSpaceTime(int seconds) { return m_MotionDetector.SetDetectSpaceTime(seconds); }
    int SetMotionDetectLevel(int level) { return m_MotionDetector.SetDetectLevel(level); }
    int SetMotionDetectMap(const unsigned char* map) { return m_MotionDetector.SetDetectMap(map); }
    bool IsMotionDetectEnable() const { return m_MotionDetector.IsDetectEnable(); }

private:
    struct Listener {
        VideoBufCallBack fn = nullptr;
        VideoFrameCallBack frameFn = nullptr;
        void* user = nullptr;
    };

    CVideoSession* MainSession() const;
    CVideoSession* SubSession() const;  // the main session when there is no distinct one
    void FreeDetector();
    void WritePendingSnapshot(const unsigned char* data, int width, int height);
    int StopSaveAviLocked(int type);
    // Closes the open file, if any, and gives it its duration; the recording type bits stay.
    void CloseRecordFileLocked();
    // Hands a file that needs mending to the mend worker, which names it once it is mended.
    void QueueMendLocked(AviMendJob mend);
    // Ends a file whose writing failed; the recording wishes stay, and a new file is tried once
    // there is room (m_ipcLock held).
    void EndFailedFileLocked(int error);
    bool WriteRetryDue();
    // The recording root and this camera's folder below it; false while no folder is set.
    bool GetSaveFolders(std::string* root, std::string* folder) const;
    int SetSaveDirLocked(const std::string& root);  // m_folderLock held
    void RequestSplit(int type);
    bool LinkP2PSession(CUrlVideoSession& session);
    void DestroyP2PCamera();

    // Held across a change of the save folder (SetSaveDir, a rename), before m_infoLock, so a
    // folder is worked out from the name and root that stand when it is written.
    std::mutex m_folderLock;
    // identity and texts (m_infoLock)
    mutable std::mutex m_infoLock;
    std::atomic<int> m_nCameraId{-1};
    std::string m_name;
    std::string m_ipAddr;
    std::string m_mainUrl;
    std::string m_subUrl;
    std::string m_saveRoot;  // the recording root given to SetSaveDir
    std::string m_saveDir;   // the camera folder, empty until SetSaveDir
    std::atomic<bool> m_bP2P{false};
    COvP2PCamera* m_pP2PCamera = nullptr;
    std::string m_p2pMac, m_p2pUser, m_p2pPassword;

    // streams: the session objects are swapped under m_sessLock; their slow open and close run
    // outside it, serialised by m_streamLock.
    std::mutex m_streamLock;
    mutable std::mutex m_sessLock;
    std::unique_ptr<CUrlVideoSession> m_mainSession;
    std::unique_ptr<CUrlVideoSession> m_subSession;
    // Opens of a distinct sub stream in a row that ended at their deadline (each open makes a new
    // session); under m_streamLock.
    int m_nSubDeadlineFailures = 0;
    std::atomic<int> m_nForceDecode{0};
    std::atomic<int> m_nSmoothMode{0};
    std::atomic<bool> m_bYuv{true};

    // frame path
    std::mutex m_frameLock;  // detector and remembered size
    std::atomic<int> m_nWidth{0};
    std::atomic<int> m_nHeight{0};
    CMotionDetector m_MotionDetector;
    mutable std::recursive_mutex m_cbLock;  // held while a video callback runs
    VideoBufCallBack m_pfnVideo = nullptr;
    VideoFrameCallBack m_pfnVideoFrame = nullptr;
    void* m_pVideoUser = nullptr;
    Listener m_listeners[kMaxListeners];
    std::atomic<bool> m_bPolling{true};
    std::recursive_mutex m_audioLock;  // held while the audio callback runs
    AudioBufCallBack m_pfnAudio = nullptr;
    void* m_pAudioUser = nullptr;

    // recording (camera mutex)
    std::recursive_mutex m_ipcLock;
    std::atomic<int> m_nMotionSaveType{0};
    std::atomic<int> m_nMotionRecordSec{5};
    std::atomic<int> m_nMotionSnapCount{1};
    std::atomic<bool> m_bSuspended{false};
    std::atomic<int> m_nSaveAviType{0};
    int64_t m_nRecordStart = 0;
    std::string m_recordPath;  // empty until the recording's first picture made its file
    // The file the recording made at its first picture (on the reader thread); a leaf lock.
    std::mutex m_madePathLock;
    std::string m_madePath;  // guarded by m_madePathLock
    const std::string& RecordPathLocked();
    std::atomic<bool> m_bMotionStartWanted{false};  // raised by the decoder, served by OnSaveTimer
    // A due split waits for the next key frame so that the files join without a gap.
    std::atomic<int> m_nSplitWanted{0};  // record type to continue in a new file, 0 = none
    // After a failed write (see GetRecordWriteError).
    std::atomic<int> m_nWriteError{0};
    int64_t m_nWriteRetryAtMs = 0;   // no new file before this tick
    int64_t m_nFailedFileStart = 0;  // m_nRecordStart of the file it ended

    // snapshots (m_snapLock)
    std::mutex m_snapLock;
    bool m_bSnapPending = false;
    int m_nSnapType = 0;
    std::string m_snapPath;
    int m_nSnapRemain = 0;
    int m_nRepeatType = 0;
    int64_t m_nLastSnapTime = 0;  // monotonic milliseconds
};
