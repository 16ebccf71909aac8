#pragma once

#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

#include "shell/SingleInstance.h"

class CMainFrame;
class CIpCameraManager;
class COvSipClientManager;

extern CIpCameraManager* g_pCameraManager;
extern COvSipClientManager* g_pSipManager;

// The application object: start-up in order, the single-instance hand-over and shutdown.
// A QApplication must exist before InitInstance.
class CBrenvikApp {
public:
    explicit CBrenvikApp(QStringList arguments);
    ~CBrenvikApp();

    // False ends the program (the exit code is then ExitInstance's).
    bool InitInstance();
    int ExitInstance();
    CMainFrame* GetMainFrame() const { return m_pFrame.get(); }
    // Whether the command line is the shutdown request.
    static bool IsShutdownRequest(const QStringList& arguments);
    // Whether "-auto" is the first argument.
    static bool IsAutoLogin(const QStringList& arguments);

private:
    QStringList m_arguments;
    CSingleInstance m_instance;
    bool m_bOwnsInstance = false;
    bool m_bStarted = false;
    std::thread m_recordRecovery;                   // finishes recordings a crash cut short
    std::atomic<bool> m_stopRecordRecovery{false};  // the files not reached wait for the next start
    std::unique_ptr<CMainFrame> m_pFrame;
};
