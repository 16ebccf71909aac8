// The Live page's housekeeping worker: about every 5 s the log purge and the storage check (while
// a check holds recording, also as soon as a look once a second finds the root above the floor),
// every 30 s the watchdog check, every 10 s the memory line. The settings they use are read once
// and again after Record Settings were saved (StorageSettingsChanged); a log is purged when its
// cut-off day moves. A plain object with its own thread;
// it never touches a widget and reports the free-space state to the page with UWM_SPACE_LOW
// (wParam: why recording is held, a HoldReason, 0 while it goes on; lParam: the floor in MB) and
// UWM_SPACE_OK. Every 5 turns it looks for cameras that a failed write keeps from recording
// (WriteFailures.h).
//
// Start and Stop are called on the GUI thread; everything else runs on the worker thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "live/housekeeping/StorageCheck.h"
#include "live/housekeeping/WatchdogLink.h"
#include "live/housekeeping/WriteFailures.h"

namespace live::hk {

class CHousekeeping {
public:
    // page receives the messages; firstLoad is the page's "first pass still to come" flag and
    // checkOpenMain its progress marker for the memory line. watchdog may be null.
    CHousekeeping(QObject* page, const std::atomic<bool>* firstLoad, const std::atomic<int>* checkOpenMain,
                  std::unique_ptr<StorageEnv> env, std::unique_ptr<CWatchdogLink> watchdog,
                  CWriteFailureWatch::Source writeFailures = {});
    ~CHousekeeping();  // stops the thread
    CHousekeeping(const CHousekeeping&) = delete;
    CHousekeeping& operator=(const CHousekeeping&) = delete;

    void Start(int turnMs = 50);
    // Asks the thread to end without waiting (the page is going away).
    void RequestStop();
    // Ends the thread; then ends the watchdog we started (a normal end of the program).
    void Stop();
    int Checks() const { return m_nChecks.load(); }

private:
    void Run();
    bool WaitTurn();
    void StorageTurn();
    void MemoryLine();
    void WriteFailureTurn();
    // A check holds recording and its root is above the floor now.
    bool RoomForHeldRecording();

    QPointer<QObject> m_pPage;
    const std::atomic<bool>* m_pFirstLoad;
    const std::atomic<int>* m_pCheckOpenMain;
    std::unique_ptr<StorageEnv> m_pEnv;
    std::unique_ptr<CWatchdogLink> m_pWatchdog;
    CWriteFailureWatch m_WriteFailures;  // housekeeping thread only
    CleanupCursor m_Cursor;              // housekeeping thread only
    std::string m_HeldRoot;              // housekeeping thread only: where the last check held recording
    // Housekeeping thread only: the settings as last read (again after StorageSettingsChanged)
    // and the day before which each log (events, alarms) was last purged.
    bool m_bSettingsRead = false;
    int m_nSettingsGeneration = 0;
    StorageSettings m_Settings;
    int m_LogAges[2] = {};
    std::string m_PurgedBefore[2];
    std::thread m_Thread;
    std::atomic<bool> m_bRun{false};
    std::atomic<bool> m_bStop{false};  // SendUwm gives up on it
    std::atomic<int> m_nTurnMs{50};
    std::atomic<int> m_nChecks{0};
    std::mutex m_WaitLock;
    std::condition_variable m_WaitCond;
};

// The worker for the running program: the engine, statvfs and the watchdog beside the program.
std::unique_ptr<CHousekeeping> MakeProgramHousekeeping(QObject* page, const std::atomic<bool>* firstLoad,
                                                       const std::atomic<int>* checkOpenMain);

}  // namespace live::hk
