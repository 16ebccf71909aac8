// The Live page's UI poll worker: every 50 ms one alarm scan, every 500 ms a look at the pending
// shell opens. A plain object with its own thread; it never touches a widget. It reads the camera
// rows (kept in memory, CachedCameraRows: the settings database only after a change), the
// engine's cameras and their atomic motion counts, and reports to the page:
// UWM_ALARM_POPUP (lParam: camera id) for a camera decoded without a view that saw motion (one
// motion event taken per message), UWM_SHELL_OPEN when a folder or web page waits and the page is
// not in full screen.
//
// Start and Stop are called on the GUI thread; everything else runs on the worker thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace live {

class CUiPoll {
public:
    explicit CUiPoll(QObject* page);
    ~CUiPoll();  // stops the thread
    CUiPoll(const CUiPoll&) = delete;
    CUiPoll& operator=(const CUiPoll&) = delete;

    void Start(int turnMs = 50);
    // Asks the thread to end without waiting (the page is going away).
    void RequestStop();
    void Stop();
    int Turns() const { return m_nTurns.load(); }

private:
    void Run();
    bool WaitTurn();
    void AlarmPoll();

    QPointer<QObject> m_pPage;
    std::thread m_Thread;
    std::atomic<bool> m_bRun{false};
    std::atomic<int> m_nTurnMs{50};
    std::atomic<int> m_nTurns{0};
    std::mutex m_WaitLock;
    std::condition_variable m_WaitCond;
};

}  // namespace live
