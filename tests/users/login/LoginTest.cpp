/*
 * Tests the login, rights and change-password dialogs against in-memory services. Each test gets a
 * fresh CMemoryServices, cleared program flags and a prompt hook that records every message-box
 * text and answers 1 instead of showing a box. Dialogs are driven through their accessors and
 * accept(); the result, the dialog's message line, the last prompt and g_bAdministrator show how
 * each attempt ended.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "core/controls/Prompt.h"
#include "core/services/Globals.h"
#include "core/services/MemoryServices.h"
#include "tests/support/TestApp.h"
#include "users/login/ChangePasswordDlg.h"
#include "users/login/LoginDlg.h"
#include "users/rights/UserRights.h"

namespace {
struct LoginFixture : ::testing::Test {
    void SetUp() override {
        EnsureApp("users_login_test");
        auto s = std::make_unique<CMemoryServices>();
        // The raw pointer is kept so tests can set passwords and read parameters after ownership
        // moves to SetServices.
        services = s.get();
        SetServices(std::move(s));
        ResetProgramFlags();
        SetPromptHook([this](const QString& t, bool) {
            prompts << t;
            return 1;
        });
    }
    // The hook captures this fixture, so it is cleared before the fixture goes.
    void TearDown() override { SetPromptHook({}); }

    // Opens a dialog in the given mode, types user and password, presses Sign in.
    bool SignIn(const QString& user, const QString& password, int logOff = 0, int notLock = 1,
                bool autoLogin = false, bool save = false) {
        CLoginDlg dlg(logOff, notLock);
        // In log-off and unlock modes the user box is disabled, so the given user is skipped and
        // the dialog's own user stays.
        if (dlg.UserCombo()->isEnabled()) {
            dlg.UserCombo()->setEditText(user);
        }
        // A null password leaves the field as the dialog filled it, which differs from passing an
        // empty string.
        if (!password.isNull()) {
            dlg.PasswordEdit()->setText(password);
        }
        dlg.AutoLoginBox()->setChecked(autoLogin);
        dlg.SavePasswordBox()->setChecked(save);
        dlg.accept();
        message = dlg.MessageText();
        return dlg.result() == QDialog::Accepted;
    }
    CMemoryServices* services = nullptr;
    QStringList prompts;
    QString message;
};
}  // namespace

TEST_F(LoginFixture, FirstAdministratorLoginSetsThePassword) {
    // While admin has no password, the first sign-in sets it, so a password that is too short is
    // refused with the length prompt.
    EXPECT_FALSE(SignIn("admin", "abc"));  // too short to become the password
    EXPECT_EQ(prompts.last(), "Password should be at least 6 characters.");
    ASSERT_TRUE(SignIn("admin", "secret1"));
    EXPECT_EQ(g_bAdministrator.load(), 1);
    UserRow row;
    services->GetUser("admin", row);
    // The stored value must not contain the password text.
    EXPECT_EQ(row.password.find("secret1"), std::string::npos);
    // Once the password is set, any other password is refused.
    EXPECT_FALSE(SignIn("admin", "secret2"));
    EXPECT_EQ(message, "Password is incorrect.");
    // A viewer without a password cannot sign in; nothing is built in.
    EXPECT_FALSE(SignIn("viewer", "anything"));
    EXPECT_EQ(message, "Password is incorrect.");
}

// A password typed or pasted and Return at once signs in: the button is ready with the keys
// that fill the field (a busy machine handles them in one go), not a moment later.
TEST_F(LoginFixture, PasswordTypedOrPastedThenReturnAtOnceSignsIn) {
    services->SetPassword("admin", "secret1");
    for (const bool paste : {false, true}) {
        CLoginDlg dlg(0, 1);
        dlg.show();
        QLineEdit* password = dlg.PasswordEdit();
        if (paste) {
            QApplication::clipboard()->setText("secret1");
            // Ctrl+V pastes from the clipboard, the second way of filling the field.
            QTest::keyClick(password, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(password, "secret1");
        }
        QTest::keyClick(password, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << (paste ? "pasted" : "typed");
        EXPECT_EQ(g_bAdministrator.load(), 1);
        // The flag is reset so the second round must set it again on its own.
        g_bAdministrator = 0;
    }
}

// While the administrator has no password the start-up dialog says that this sign-in sets it;
// not for the viewer, not when locked or logging off, and no more once it is set.
TEST_F(LoginFixture, FirstLoginIsAnnounced) {
    const QString note = "No administrator password is set yet";
    {
        CLoginDlg dlg(0, 1);
        EXPECT_TRUE(dlg.MessageText().startsWith(note)) << dlg.MessageText().toStdString();
        QTest::keyClick(dlg.UserCombo(), Qt::Key_Down);  // the next user: viewer
        ASSERT_EQ(dlg.UserCombo()->currentText(), "viewer");
        EXPECT_TRUE(dlg.MessageText().isEmpty());
        QTest::keyClick(dlg.UserCombo(), Qt::Key_Up);
        EXPECT_TRUE(dlg.MessageText().startsWith(note));
    }
    {
        // The log-off (1,1) and unlock (0,0) dialogs carry no such note.
        CLoginDlg logOff(1, 1);
        EXPECT_TRUE(logOff.MessageText().isEmpty());
        CLoginDlg unlock(0, 0);
        EXPECT_TRUE(unlock.MessageText().isEmpty());
    }
    services->SetPassword("admin", "secret1");
    CLoginDlg later(0, 1);
    EXPECT_TRUE(later.MessageText().isEmpty());
}

TEST_F(LoginFixture, RefusalsTable) {
    services->SetPassword("admin", "secret1");
    services->SetPassword("viewer", "viewer1");
    struct Case {
        const char* user;
        const char* password;
        bool ok;
        const char* message;
        const char* prompt;
        int admin;
    } cases[] = {
        {"", "x", false, "Username entered was blank.", nullptr, 0},
        {"admin", "", false, "Password entered was blank.", nullptr, 0},
        {"Admin", "secret1", false, "", "The Username is non-existent.", 0},
        {"admin", "secret1", true, "", nullptr, 1},
        {"  viewer ", "viewer1", true, "", nullptr, 0},
    };
    // A blank user or password is reported on the dialog's own line, while an unknown user gets a
    // prompt instead; names match case-sensitively ("Admin" fails) but outer spaces are trimmed ("
    // viewer " signs in, not as administrator).
    for (const auto& c : cases) {
        prompts.clear();
        g_bAdministrator = 0;
        EXPECT_EQ(SignIn(c.user, c.password), c.ok) << c.user;
        EXPECT_EQ(message.toStdString(), c.message) << c.user;
        EXPECT_EQ(prompts.isEmpty() ? std::string() : prompts.last().toStdString(), c.prompt ? c.prompt : "")
            << c.user;
        EXPECT_EQ(g_bAdministrator.load(), c.admin) << c.user;
    }
}

TEST_F(LoginFixture, RememberedPasswordIsATokenNotThePassword) {
    services->SetPassword("admin", "secret1");
    // Signing in with Save checked stores savepassword=1 and a token that does not contain the
    // password text.
    ASSERT_TRUE(SignIn("admin", "secret1", 0, 1, false, true));
    EXPECT_EQ(services->GetParamInt("savepassword", 0), 1);
    const std::string token = services->GetParamText("savetoken", "");
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(token.find("secret1"), std::string::npos);
    {
        CLoginDlg dlg(0, 1);
        EXPECT_TRUE(dlg.SavePasswordBox()->isChecked());
        // The next dialog fills the field with something other than the password and can still
        // sign in.
        EXPECT_NE(dlg.PasswordEdit()->text(), "secret1");
        dlg.accept();  // signs in without typing
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    // Signing in with Save unchecked forgets the token, so the next dialog's field is empty.
    ASSERT_TRUE(SignIn("admin", "secret1", 0, 1, false, false));
    CLoginDlg next(0, 1);
    EXPECT_TRUE(next.PasswordEdit()->text().isEmpty());
}

TEST_F(LoginFixture, UnlockAndLogOffKeepTheUser) {
    services->SetPassword("admin", "secret1");
    services->SetPassword("viewer", "viewer1");
    ASSERT_TRUE(SignIn("viewer", "viewer1"));
    g_bLocked = 1;
    CLoginDlg unlock(0, 0);
    // The unlock dialog is fixed to the signed-in viewer and hides the auto-login and save boxes.
    EXPECT_FALSE(unlock.UserCombo()->isEnabled());
    EXPECT_TRUE(unlock.AutoLoginBox()->isHidden());
    EXPECT_TRUE(unlock.SavePasswordBox()->isHidden());
    EXPECT_EQ(unlock.UserCombo()->currentText(), "viewer");
    g_bLocked = 0;
    CLoginDlg logoff(1, 1);
    EXPECT_FALSE(logoff.UserCombo()->isEnabled());
    EXPECT_FALSE(SignIn("admin", "secret1", 1, 1));  // stays the viewer: admin's password is wrong
}

TEST_F(LoginFixture, RightsCheckRefusesViewers) {
    g_bAdministrator = 0;
    // CheckUserRights returns 0 and prompts for a viewer, and returns 1 without a prompt for an
    // administrator.
    EXPECT_EQ(CheckUserRights(), 0);
    EXPECT_EQ(prompts.last(), "Insufficient User Permissions.");
    g_bAdministrator = 1;
    prompts.clear();
    EXPECT_EQ(CheckUserRights(), 1);
    EXPECT_TRUE(prompts.isEmpty());
}

TEST_F(LoginFixture, ChangePasswordChecksInOrder) {
    services->SetPassword("admin", "secret1");
    services->SetPassword("viewer", "viewer1");
    services->SetLogUser("admin");
    g_bAdministrator = 1;
    struct Case {
        const char* user;
        const char* old;
        const char* fresh;
        const char* check;
        bool ok;
        const char* message;
        const char* prompt;
    } cases[] = {
        {"viewer", "wrong", "a'b", "x", false, "The old password is invalid.", nullptr},
        {"viewer", "viewer1", "ab'cdef", "different", false, "",
         "The password can't contain these characters \" '"},
        {"viewer", "viewer1", "abcde", "abcde", false, "", "Password should be at least 6 characters."},
        {"viewer", "viewer1", "abcdef", "abc\"def", false, "",
         "The password can't contain these characters \" '"},
        {"viewer", "viewer1", "abcdef", "abcdeg", false, "The passwords is not match.", nullptr},
        {"viewer", "viewer1", "abcdef", "abcdef", true, "", "Password is successfully changed."},
    };
    // The table shows the order of checks: the old password first, even when the new one is bad;
    // then quote characters in the new password, before any length or match check; then the
    // six-character minimum; then quotes in the check field; and last, the two must match.
    for (const auto& c : cases) {
        prompts.clear();
        CChangePasswordDlg dlg;
        dlg.UserCombo()->setCurrentText(c.user);
        dlg.OldEdit()->setText(c.old);
        dlg.NewEdit()->setText(c.fresh);
        dlg.CheckEdit()->setText(c.check);
        dlg.accept();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.ok) << c.fresh;
        EXPECT_EQ(dlg.MessageText().toStdString(), c.message) << c.fresh;
        EXPECT_EQ(prompts.isEmpty() ? std::string() : prompts.last().toStdString(), c.prompt ? c.prompt : "")
            << c.fresh;
    }
    // A write that fails after the old password was accepted says so, not that it was wrong.
    services->failPasswordWrites = true;
    prompts.clear();
    CChangePasswordDlg failing;
    failing.UserCombo()->setCurrentText("viewer");
    failing.OldEdit()->setText("abcdef");
    failing.NewEdit()->setText("ghijkl");
    failing.CheckEdit()->setText("ghijkl");
    failing.accept();
    EXPECT_NE(failing.result(), QDialog::Accepted);
    EXPECT_EQ(failing.MessageText().toStdString(), "");
    ASSERT_FALSE(prompts.isEmpty());
    EXPECT_EQ(prompts.last().toStdString(), "Failed!");
    services->failPasswordWrites = false;
    // The failed write left abcdef in place: the earlier password no longer works and abcdef still
    // does.
    EXPECT_FALSE(SignIn("viewer", "viewer1"));
    EXPECT_TRUE(SignIn("viewer", "abcdef"));

    // A viewer sees only his own name.
    g_bAdministrator = 0;
    services->SetLogUser("viewer");
    CChangePasswordDlg own;
    EXPECT_FALSE(own.UserCombo()->isEnabled());
    EXPECT_EQ(own.UserCombo()->count(), 1);
    EXPECT_EQ(own.UserCombo()->currentText(), "viewer");
}
