// The real main window of the housekeeping tests that read its dialog bar: the admin logs in,
// questions are answered Yes, the Live page is there; everything goes again at the end, after the
// window. GUI thread of a widget test.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "Viewcore.h"
#include "core/controls/Prompt.h"
#include "core/services/Globals.h"
#include "live/LiveDlg.h"
#include "live/LivePageSetup.h"
#include "shell/BrenvikView.h"
#include "shell/MainFrame.h"
#include "shell/SubToolBarDlg.h"
#include "tests/fixtures/MainWindow.h"
#include "tests/fixtures/Wait.h"

namespace hktest {

class MainWindowSession {
public:
    MainWindowSession() {
        ztx::test::UseAdminLogin();
        SetPromptHook([](const QString&, bool) { return 1; });
        RegisterLivePage();
        CIpCameraManager::GetInstance();
    }
    ~MainWindowSession() {
        m_frame.reset();
        CIpCameraManager::DeleteInstance();
        CBrenvikView::SetLoginRunner({});
        SetPromptHook({});
        g_bLoggedIn = 0;
    }
    MainWindowSession(const MainWindowSession&) = delete;
    MainWindowSession& operator=(const MainWindowSession&) = delete;

    // Shown, once the login has run.
    void ShowMainWindow() {
        m_frame = std::make_unique<CMainFrame>();
        m_frame->resize(1280, 800);
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return g_bLoggedIn.load() != 0; }, ztx::fixtures::kDeadlineMs));
    }
    // Before what the test connected to the window's signals goes.
    void CloseMainWindow() { m_frame.reset(); }
    CLiveDlg* LivePage() const { return dynamic_cast<CLiveDlg*>(m_frame->GetView()->LivePage()); }
    CSubToolBarDlg* DialogBar() const { return m_frame->GetDialogBar(); }

private:
    std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace hktest
