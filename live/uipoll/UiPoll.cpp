#include "live/uipoll/UiPoll.h"

#include "core/db/Db.h"
#include "core/messages/Messages.h"
#include "core/services/Globals.h"
#include "core/services/ShellOpen.h"
#include "live/EngineLink.h"
#include "live/worker/CameraRows.h"

namespace live {

CUiPoll::CUiPoll(QObject* page) : m_pPage(page) {}

CUiPoll::~CUiPoll() {
    Stop();
}

void CUiPoll::Start(int turnMs) {
    if (m_Thread.joinable()) {
        return;
    }
    m_nTurnMs = turnMs;
    m_bRun = true;
    m_Thread = std::thread([this] { Run(); });
}

void CUiPoll::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(m_WaitLock);
        m_bRun = false;
    }
    m_WaitCond.notify_all();
}

void CUiPoll::Stop() {
    RequestStop();
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
}

bool CUiPoll::WaitTurn() {
    std::unique_lock<std::mutex> lock(m_WaitLock);
    m_WaitCond.wait_for(lock, std::chrono::milliseconds(m_nTurnMs.load()), [this] { return !m_bRun.load(); });
    return m_bRun;
}

void CUiPoll::Run() {
    for (long turn = 0; m_bRun; ++turn) {
        // Shell opens wait while the page fills the screen and go out right after it.
        if (turn % 10 == 0 && !g_bFullScreen && HasPendingShellOpen()) {
            PostUwm(m_pPage.data(), UWM_SHELL_OPEN);
        }
        if (g_bLoggedIn) {
            AlarmPoll();
        }
        ++m_nTurns;
        WaitTurn();
    }
}

void CUiPoll::AlarmPoll() {
    const CameraRows rows = CachedCameraRows();
    if (rows == nullptr) {
        return;
    }
    for (const CameraRecord& row : *rows) {
        if (!m_bRun) {
            break;
        }
        CIpCamera* cam = eng::GetIpCamera(row.id);
        if (cam == nullptr) {
            continue;
        }
        if (row.forcedecode != 1) {
            eng::ForceDecode(cam, false, false);
            continue;
        }
        // Decoded without a view: nobody else takes its motion events. Whether a cell shows it
        // after all is for the page to decide on the GUI thread.
        if (!eng::HasPrimaryCallback(cam) && eng::TakeMotion(cam)) {
            PostUwm(m_pPage.data(), UWM_ALARM_POPUP, 0, row.id);
        }
    }
}

}  // namespace live
