#include "shell/BrenvikApp.h"

#include <QApplication>
#include <csignal>
#include <ctime>

#include "Viewcore.h"
#include "core/common/RecordRoot.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/log/Trace.h"
#include "core/services/Globals.h"
#include "core/services/ShellServices.h"
#include "core/text/TextConverter.h"
#include "shell/MainFrame.h"
#include "shell/P2PStartup.h"
#include "shell/SessionResume.h"
#include "sip/OvSipClientManager.h"

CIpCameraManager* g_pCameraManager = nullptr;
COvSipClientManager* g_pSipManager = nullptr;

CBrenvikApp::CBrenvikApp(QStringList arguments) : m_arguments(std::move(arguments)) {}

CBrenvikApp::~CBrenvikApp() {
    m_stopRecordRecovery = true;
    if (m_recordRecovery.joinable()) {
        m_recordRecovery.join();
    }
}

bool CBrenvikApp::IsShutdownRequest(const QStringList& arguments) {
    return arguments.mid(1)
               .join(QLatin1Char(' '))
               .trimmed()
               .compare(QLatin1String("/shutdown"), Qt::CaseInsensitive) == 0;
}

bool CBrenvikApp::IsAutoLogin(const QStringList& arguments) {
    return arguments.size() > 1 && arguments.at(1) == QLatin1String("-auto");
}

bool CBrenvikApp::InitInstance() {
    if (IsShutdownRequest(m_arguments)) {
        return false;
    }
    // Before anything starts a process that could inherit it.
    shell::TakeResumeToken();
    CShellServices& s = Services();
    // Before anything reads or writes a setting: a damaged file would otherwise show an empty
    // login with no word of the cause, and later writes could make it worse.
    std::string problem;
    if (!s.CheckDatabase(&problem)) {
        ShowPrompt(nullptr, QString::fromStdString(problem));
        return false;
    }
    m_bOwnsInstance = m_instance.TryLock();
    if (!m_bOwnsInstance) {
        fprintf(stderr, "OstrilaneZTX has exist.\n");
    }
    const int single = s.GetParamInt("single", 0);
    if (single != 0) {
        s.SetParamInt("single", 0);
    } else if (!m_bOwnsInstance) {
        m_instance.AskRunningToFront(200);
        return false;
    }

    // Before the first camera opens.
    ApplyP2PSettings();

    g_pSipManager = COvSipClientManager::GetInstance();
    const int clientId = int(std::time(nullptr));
    COvSipClient* client = g_pSipManager->AddClient(clientId, 5060, "", "", "", "", 5060);
    if (client != nullptr) {
        g_nSipClientId = clientId;
        client->InitClient(0);
    } else {
        TraceA(1, "SipClient add failed~~");
    }

    g_pCameraManager = CIpCameraManager::GetInstance();
    if (g_pCameraManager != nullptr) {
        g_pCameraManager->StartPacing();  // ticks only while a smooth live view is shown
    }

    if (m_bOwnsInstance) {
        // Recordings a crash or power loss cut short get their index and length; files the
        // cameras start from now on are newer than this moment and are left alone.
        char dirs[4096] = {};
        DbGetParamString(dirs, sizeof(dirs), kParamRecordDir, kParamDefaultRecordDir);
        std::vector<std::string> roots = RecordRootsFromParam(dirs);
        const std::time_t startedAt = std::time(nullptr);
        m_recordRecovery = std::thread([this, roots = std::move(roots), startedAt]() {
            const std::vector<std::string> done =
                FinishCutRecordings(roots, CIpCameraManager::GetInstance()->GetOpenRecordPaths(), startedAt,
                                    &m_stopRecordRecovery);
            TraceA(1, "Recordings finished after a cut: %d", static_cast<int>(done.size()));
        });
    }

    CTextConverter::GetInstance();
    ResetProgramFlags();
    g_bHideCellTitleBars = s.ReadDword("HidePlayToolbar", 0) != 0 ? 1 : 0;
    g_bHidePtzPanel = s.ReadDword("HidePTZTool", 0) != 0 ? 1 : 0;
    g_bAutoLogin = IsAutoLogin(m_arguments) ? 1 : 0;
    m_bStarted = true;

    m_pFrame = std::make_unique<CMainFrame>();
    m_pFrame->setWindowTitle(QStringLiteral("Ostrilane ZTX Fenn"));
    m_pFrame->showMaximized();
    if (m_bOwnsInstance) {
        CMainFrame* frame = m_pFrame.get();
        m_instance.Listen([frame]() {
            frame->showMaximized();
            frame->raise();
            frame->activateWindow();
            TraceA(1, "Brought to the front by a second start");
        });
    }
    TraceA(1, "=====OstrilaneZTX InitInstance=====");
    return true;
}

int CBrenvikApp::ExitInstance() {
    CShellServices& s = Services();
    m_pFrame.reset();
    shell::EndSession();  // a normal end: nothing to resume
    if (g_pCameraManager != nullptr) {
        g_pCameraManager->StopPacing();
    }
    m_stopRecordRecovery = true;  // a walk over a large tree does not hold the exit
    if (m_recordRecovery.joinable()) {
        m_recordRecovery.join();
    }
    if (g_pCameraManager != nullptr) {
        CIpCameraManager::DeleteInstance();
        g_pCameraManager = nullptr;
    }
    if (g_pSipManager != nullptr) {
        COvSipClientManager::DeleteInstance();
        g_pSipManager = nullptr;
        g_nSipClientId = 0;
    }
    // Written back only when they were read: an early end must not reset the user's flags.
    if (m_bStarted) {
        s.WriteDword("HidePlayToolbar", g_bHideCellTitleBars.load() != 0 ? 1 : 0);
        s.WriteDword("HidePTZTool", g_bHidePtzPanel.load() != 0 ? 1 : 0);
    }
    TraceA(1, "=====OstrilaneZTX ExitInstance=====");
    return 0;
}
