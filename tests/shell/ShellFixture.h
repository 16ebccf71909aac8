/*
 * Builds a logged-in main window on CMemoryServices for shell tests. The constructor sets two
 * passwords, resets the program flags, and installs a prompt hook that records each prompt in
 * prompts. It also installs a login runner that types password, or cancels when answer is false.
 * Tests can change answer and password before calling Open, which shows the window and waits for
 * the login. The destructor destroys the window before removing the hooks.
 */
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/controls/Prompt.h"
#include "core/services/Globals.h"
#include "core/services/MemoryServices.h"
#include "shell/BrenvikView.h"
#include "shell/MainFrame.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TestApp.h"
#include "users/login/LoginDlg.h"

// A main window on in-memory services, logged in as the administrator by its start-up timer.
struct ShellFixture {
    ShellFixture() {
        EnsureApp("app_shell_test");
        // The session file of a login goes to a runtime folder of this test process, never the user's.
        static const std::string runtime = [] {
            std::string tmpl = (std::filesystem::temp_directory_path() / "ztx-run-XXXXXX").string();
            return std::string(mkdtemp(tmpl.data()));
        }();
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        auto s = std::make_unique<CMemoryServices>();
        // Keeps a raw pointer, because ownership moves into SetServices.
        services = s.get();
        services->SetPassword("admin", "secret1");
        services->SetPassword("viewer", "viewer1");
        SetServices(std::move(s));
        ResetProgramFlags();
        SetPromptHook([this](const QString& t, bool) {
            prompts << t;
            return 1;
        });
        // Counts each login dialog. It cancels the dialog when answer is false, and otherwise
        // fills in password and accepts it.
        CBrenvikView::SetLoginRunner([this](CLoginDlg& dlg) {
            ++loginDialogs;
            if (!answer) {
                dlg.reject();
                return int(QDialog::Rejected);
            }
            dlg.PasswordEdit()->setText(password);
            dlg.accept();
            return dlg.result();
        });
    }
    ~ShellFixture() {
        // The window goes first, so it cannot call the hooks after they are cleared.
        frame.reset();
        CBrenvikView::SetLoginRunner({});
        SetPromptHook({});
    }
    void Open() {
        frame = std::make_unique<CMainFrame>();
        frame->resize(1024, 700);
        frame->show();
        (void)QTest::qWaitFor([this] { return g_bLoggedIn.load() != 0 || !frame->isVisible(); },
                              ztx::fixtures::kDeadlineMs);
    }
    // Counts the in-memory log rows with the given event code.
    int Rows(int event) const {
        int n = 0;
        for (const auto& r : services->logRows) {
            n += r.event == event ? 1 : 0;
        }
        return n;
    }
    CMemoryServices* services = nullptr;
    std::unique_ptr<CMainFrame> frame;
    QStringList prompts;
    bool answer = true;
    QString password = QStringLiteral("secret1");
    int loginDialogs = 0;
};
