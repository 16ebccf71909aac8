// The Live page's workers, kept apart from its widgets: the connection thread (first pass after
// login, then a pass every 100 turns that opens and reopens streams on a per-camera retry
// schedule), and the ownership of the housekeeping worker (CHousekeeping) and the UI poll worker
// (CUiPoll). It owns the retry counters and the queue of deleted cameras.
//
// Threads: Start, Stop, RequestStop, PublishCells, QueueDeletedCamera and QueueReopen are called
// on the GUI thread; the rest runs on the connection thread and on its opening threads (one per
// camera being opened, COpeners). The workers never call a widget: they read the cells' snapshot and report
// to the page with UWM_ messages (SendUwm gives up when the worker is told to stop).
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/db/Records.h"
#include "live/RetryCounters.h"
#include "live/worker/CellSnapshot.h"
#include "live/worker/ConnectionEpisodes.h"
#include "live/worker/Openers.h"

class CIpCamera;
namespace live::hk {
class CHousekeeping;
class StorageEnv;
}  // namespace live::hk

namespace live {

class CUiPoll;

class CLiveWorker {
public:
    // page receives the messages (it must outlive Stop()).
    explicit CLiveWorker(QObject* page);
    ~CLiveWorker();  // stops and joins every worker
    CLiveWorker(const CLiveWorker&) = delete;
    CLiveWorker& operator=(const CLiveWorker&) = delete;

    // Starts the connection thread, the housekeeping worker and the UI poll worker.
    void Start();
    // Asks every worker to end without waiting (the page is going away).
    void RequestStop();
    // Ends and joins the workers: the connection thread and housekeeping first, UI poll last.
    void Stop();

    // Workers' view of the grid, republished by the GUI thread after every change.
    void PublishCells(CellSnapshot snapshot);
    std::shared_ptr<const CellSnapshot> Cells() const;

    // A camera deleted in the device manager; the connection thread asks the page to remove it.
    void QueueDeletedCamera(int cameraId);
    // A camera modified in the device manager: at its next turn, without waiting for the retry
    // schedule, the connection thread reopens its main stream when the stream is down or its URL
    // changed (an open may take the whole open deadline, which the GUI thread must not wait for).
    void QueueReopen(int cameraId);
    CRetryCounters& Retry() { return m_Retry; }

    // Set when the page starts; cleared once the first pass has handed out its cameras (the
    // housekeeping waits for it).
    void SetFirstLoad(bool on) { m_bFirstLoad = on; }
    int CheckOpenMain() const { return m_nCheckOpenMain.load(); }
    int PassCount() const { return m_nPasses.load(); }
    // GUI thread, after Start.
    int PollTurns() const;
    int StorageChecks() const;
    // Length of one loop turn (50 ms; tests shorten it): the connection thread takes it at its
    // next turn, housekeeping and UI poll at Start.
    void SetTurnMs(int ms) { m_nTurnMs = ms; }
    int TurnMs() const { return m_nTurnMs.load(); }
    // How many cameras may be opening at the same time (64, every camera the page holds; 1 opens
    // them one after another, for the benches).
    void SetOpensInFlight(int n) { m_nOpensInFlight = n < 1 ? 1 : n; }
    // Where the first pass finds the free space of the recording roots (tests inject one).
    void SetStorageEnv(std::unique_ptr<hk::StorageEnv> env);

    // The connection thread.
    void CheckConnect();
    void OpenMainAndSubStreamEx(int refresh);
    void UpdateRtspUri(const CameraRecord& camera);
    // Wide URL of a profile for a camera (any thread); a P2P camera's session is reopened instead.
    static QString BuildStreamUrl(const CameraRecord& camera, const ProfileRecord& profile, int size = 512);

private:
    // One camera of a pass, or of a reopen asked for (forced: no retry schedule, and a URL that
    // differs from the open stream's reopens it); true when its main stream was (re)opened now.
    bool OpenCamera(const CameraRecord& camera, int refresh, int maxFileSec, bool forced = false);
    void ServeReopens();
    // The cameras a pass found still opening, each taken for that pass once its open has ended.
    void ServeOwed();
    // The sub stream's URL from the camera's live profile (a P2P camera's session is reopened).
    std::string LiveStreamUrl(const CameraRecord& camera);
    void ChooseRecordDrive();
    bool SendToPage(int message, std::intptr_t w, std::intptr_t l);
    bool WaitTurn();

    QObject* const m_pPage;
    std::thread m_ConnectionThread;
    std::atomic<bool> m_bRun{false};
    std::atomic<bool> m_bStopping{false};
    std::atomic<bool> m_bFirstLoad{false};
    std::atomic<int> m_nCheckOpenMain{0};
    std::atomic<int> m_nPasses{0};
    std::atomic<int> m_nTurnMs{50};
    std::atomic<int> m_nOpensInFlight{64};
    std::mutex m_WaitLock;
    std::condition_variable m_WaitCond;
    bool m_bWake = false;  // guarded by m_WaitLock: a reopen is queued
    CRetryCounters m_Retry;
    CConnectionEpisodes m_Episodes;

    mutable std::mutex m_Lock;  // the snapshot, the deleted-camera and the reopen queues
    std::shared_ptr<const CellSnapshot> m_pCells;
    std::deque<int> m_DeletedCameras;
    std::deque<int> m_ReopenCameras;
    std::unique_ptr<hk::StorageEnv> m_pStorageEnv;
    std::mutex m_UrlLock;  // the live profiles' URLs, each with the camera rows' generation read under
    std::map<int, std::pair<unsigned, std::string>> m_LiveUrls;

    COpeners m_Openers;                  // the cameras being opened; connection thread only
    std::map<int, CameraRecord> m_Owed;  // connection thread only (ServeOwed)

    std::unique_ptr<hk::CHousekeeping> m_pHousekeeping;  // storage check, watchdog
    std::unique_ptr<CUiPoll> m_pUiPoll;                  // alarm popups, shell opens
};

}  // namespace live
