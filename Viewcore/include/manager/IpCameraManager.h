#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "os/OsTicker.h"

class CIpCamera;

// A camera kept from recording by a failed write (a full disk): see CIpCamera::GetRecordWriteError.
struct RecordWriteFailure {
    int cameraId = -1;
    std::string root;  // the recording root the write failed on
    int error = 0;     // an AVERROR (minus errno for a system error)
    std::string path;  // set for a file that waits for room for its index or finished name
};

// The process-wide camera registry. Its manager thread gives every camera a 50 ms tick for
// recording splits, snapshot repetition and schedule checks. Cameras belong to the manager.
// Any thread may call it; its 2 ms pacing clock calls SendVideoCond. A camera's tick, which can wait
// for a file to close, runs outside the list lock: lookups and the pacing tick of the other
// cameras do not wait behind it, and a camera being worked on that way is deleted only after.
class CIpCameraManager {
public:
    static CIpCameraManager* GetInstance();
    // Deletes every camera and the singleton; nothing happens when there is none.
    static void DeleteInstance();

    // id < 0 takes the next free-running id. NULL when that id exists.
    CIpCamera* AddIpCamera(int id, const std::string& name, const std::string& ipAddr, bool p2p);
    // The same for the start-up load, with its own id counter (the fourth argument is unused).
    CIpCamera* FirstLoadAddIpCamera(int id, const std::string& name, const std::string& ipAddr, int unused,
                                    bool p2p);
    // NULL when there is none.
    CIpCamera* GetIpCamera(int id);
    // Removes the camera and deletes it once no thread of the manager is working on it.
    int DelIpCamera(int id);
    int DelAllCamera();
    // Ids of the cameras in the order of addition.
    std::vector<int> GetCameraIds();
    // Every file a writer holds open now: those the cameras are writing, each file closed at a
    // split while its last sound is still to come, and each file a failed write ended that waits
    // for room for its index. The clean-up leaves them alone.
    std::vector<std::string> GetOpenRecordPaths();
    // The cameras whose last write failed and that have not recorded to disk since, then the ended
    // files still waiting for room to end (with their path); no camera lock.
    std::vector<RecordWriteFailure> GetRecordWriteFailures();
    // One 2 ms pacing tick for every camera's smooth-stream mode.
    int SendVideoCond();
    // The 2 ms pacing clock that calls SendVideoCond. It ticks only while a camera's live session
    // is shown with smooth mode on and sleeps otherwise. -1 when it runs already. Stopped by
    // StopPacing or when the manager goes.
    int StartPacing();
    void StopPacing();
    // The clock runs but sleeps: nothing wants pacing. For tests and benchmarks.
    bool IsPacingIdle() const { return m_pacing.IsIdle(); }
    uint64_t PacingTickCount() const { return m_pacing.TickCount(); }
    // How long opening a stream may take before it fails (every camera, from the next open on);
    // 5000 ms unless set. Values below 500 ms are raised to 500. Any thread.
    static void SetOpenTimeoutMs(int ms);
    static int GetOpenTimeoutMs();
    // Ends every stream open under way (it fails); opens begun later are not touched. For the end
    // of the program, which then need not wait up to an open's deadline. Any thread.
    static void AbortOpens();
    int SetSmoothStream(int mode);
    // Length in seconds of manual and schedule recording files, for every camera held now and
    // every camera added later, on the grid or not. Any thread.
    void SetMaxFileSec(int seconds);

private:
    CIpCameraManager();
    ~CIpCameraManager();
    CIpCamera* Add(int id, const std::string& name, const std::string& ipAddr, bool p2p,
                   std::atomic<int>& counter);
    int GetCameraCnt();
    void OnTimer();
    // One tick of the pacing clock; whether any camera still wants the next.
    bool PacingTick();
    // The cameras in the order of addition, as they are now.
    std::vector<CIpCamera*> CameraOrder();
    // Keeps a camera of the list from being deleted while a thread works on it outside the list
    // lock; false when the camera is gone.
    class CameraUse;
    bool Acquire(CIpCamera* cam);
    void Release(CIpCamera* cam);
    // Waits, with the list lock held by lock, until no thread uses the camera any more.
    void WaitUnused(std::unique_lock<std::mutex>& lock, const CIpCamera* cam);
    static void DestroyGlobalP2pRes();

    static std::mutex s_instanceLock;
    static CIpCameraManager* pInstance;

    std::mutex m_listLock;
    std::vector<std::unique_ptr<CIpCamera>> m_cameras;  // guarded by m_listLock
    // Cameras in use outside the list lock, with their number of users; guarded by m_listLock.
    std::unordered_map<const CIpCamera*, int> m_inUse;
    std::condition_variable m_released;  // a camera's last user let it go
    std::atomic<int> m_addCounter{0};
    std::atomic<int> m_firstLoadCounter{0};
    int m_nMaxFileSec = 0;  // 0: cameras keep their own default; guarded by m_listLock
    std::mutex m_waitLock;
    std::condition_variable m_wake;
    bool m_bRun = true;
    std::thread m_thread;
    COsTicker m_pacing;
};
