/*
 * Runs the lifecycle and shared state of CLiveWorker. Start drops the cached camera rows and
 * starts the connection thread when none is running. On first use it also creates the housekeeping
 * and UI poll workers, then restarts both with the current turn length. The GUI thread hands work
 * to the connection thread through queues guarded by m_Lock and through the published cell
 * snapshot. It wakes that thread through m_bWake and m_WaitCond under m_WaitLock, and WaitTurn is
 * where the thread sleeps between turns.
 */
#include "live/worker/LiveWorker.h"

#include <algorithm>

#include "core/messages/Messages.h"
#include "live/housekeeping/EngineStorageEnv.h"
#include "live/housekeeping/Housekeeping.h"
#include "live/uipoll/UiPoll.h"
#include "live/worker/CameraRows.h"

namespace live {

// The snapshot starts as an empty object and every publish replaces it with another, so Cells()
// never returns null. The storage environment defaults to the engine's.
CLiveWorker::CLiveWorker(QObject* page)
    : m_pPage(page),
      m_pCells(std::make_shared<const CellSnapshot>()),
      m_pStorageEnv(std::make_unique<hk::CEngineStorageEnv>()) {}

CLiveWorker::~CLiveWorker() {
    Stop();
}

void CLiveWorker::SetStorageEnv(std::unique_ptr<hk::StorageEnv> env) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_pStorageEnv = std::move(env);
}

void CLiveWorker::Start() {
    m_bRun = true;
    m_bStopping = false;
    InvalidateCameraRows();  // the rows as they are now, not as a page before this one saw them
    // joinable() prevents a second connection thread when Start is called again without a Stop;
    // after Stop has joined the thread, a new one is started.
    if (!m_ConnectionThread.joinable()) {
        m_ConnectionThread = std::thread([this] { CheckConnect(); });
    }
    if (!m_pHousekeeping) {
        m_pHousekeeping = hk::MakeProgramHousekeeping(m_pPage, &m_bFirstLoad, &m_nCheckOpenMain);
    }
    m_pHousekeeping->Start(m_nTurnMs);
    if (!m_pUiPoll) {
        m_pUiPoll = std::make_unique<CUiPoll>(m_pPage);
    }
    m_pUiPoll->Start(m_nTurnMs);
}

int CLiveWorker::PollTurns() const {
    return m_pUiPoll != nullptr ? m_pUiPoll->Turns() : 0;
}

int CLiveWorker::StorageChecks() const {
    return m_pHousekeeping != nullptr ? m_pHousekeeping->Checks() : 0;
}

// Only sets the flags and notifies; nothing is joined, so the threads may still be running when
// this returns.
void CLiveWorker::RequestStop() {
    m_bRun = false;
    m_bStopping = true;
    if (m_pHousekeeping) {
        m_pHousekeeping->RequestStop();
    }
    if (m_pUiPoll) {
        m_pUiPoll->RequestStop();
    }
    m_WaitCond.notify_all();
}

void CLiveWorker::Stop() {
    m_bRun = false;
    m_bStopping = true;
    // m_bRun is cleared and the waiter notified before the join, so a connection thread in
    // WaitTurn returns false at once instead of after a full turn.
    m_WaitCond.notify_all();
    if (m_pHousekeeping) {
        m_pHousekeeping->Stop();
    }
    if (m_ConnectionThread.joinable()) {
        m_ConnectionThread.join();
    }
    if (m_pUiPoll) {
        m_pUiPoll->Stop();
    }
}

void CLiveWorker::PublishCells(CellSnapshot snapshot) {
    // The snapshot is built before the lock is taken. Readers still holding the old shared_ptr
    // keep it alive until they drop it.
    auto fresh = std::make_shared<const CellSnapshot>(std::move(snapshot));
    std::lock_guard<std::mutex> lock(m_Lock);
    m_pCells = std::move(fresh);
}

std::shared_ptr<const CellSnapshot> CLiveWorker::Cells() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_pCells;
}

void CLiveWorker::QueueDeletedCamera(int cameraId) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_DeletedCameras.push_back(cameraId);
    }
}

void CLiveWorker::QueueReopen(int cameraId) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // A camera that is already queued is not added twice, so two modifications before the next
        // turn give one reopen.
        if (std::find(m_ReopenCameras.begin(), m_ReopenCameras.end(), cameraId) == m_ReopenCameras.end()) {
            m_ReopenCameras.push_back(cameraId);
        }
    }
    {
        // m_bWake is set under m_WaitLock so the predicate in WaitTurn sees it and the connection
        // thread wakes before its turn ends.
        std::lock_guard<std::mutex> lock(m_WaitLock);
        m_bWake = true;
    }
    m_WaitCond.notify_all();
}

bool CLiveWorker::WaitTurn() {
    std::unique_lock<std::mutex> lock(m_WaitLock);
    // Returns when the turn length has passed, when m_bRun is cleared, or when a reopen has been
    // queued. The turn length is reread on every call, so SetTurnMs takes effect at the next turn.
    m_WaitCond.wait_for(lock, std::chrono::milliseconds(m_nTurnMs.load()),
                        [this] { return !m_bRun.load() || m_bWake; });
    // Consumes the wake flag, so one QueueReopen shortens only one wait.
    m_bWake = false;
    return m_bRun;
}

bool CLiveWorker::SendToPage(int message, std::intptr_t w, std::intptr_t l) {
    return SendUwm(m_pPage, message, w, l, &m_bStopping);
}

}  // namespace live
