/*
 * Lets a user set a new password after proving the old one. The constructor builds the form and
 * fills the user list: every user for an administrator, only the logged-in user otherwise. It then
 * disables OK and starts a 500 ms timer, and timerEvent enables OK once all three password fields
 * hold text. accept checks, in order, the old password, the new-password rules, quote characters
 * in the confirmation and whether the two entries match, and only then writes through SetPassword.
 * Each failure returns with the dialog still open and its inputs kept.
 */
#include "users/login/ChangePasswordDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "core/controls/ColorRef.h"
#include "core/controls/IconButton.h"
#include "core/controls/Prompt.h"
#include "core/services/Globals.h"
#include "core/services/ShellServices.h"
#include "users/login/PasswordRules.h"

namespace {
QLineEdit* MaskedEdit(QWidget* parent, int id) {
    auto* e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(31);
    e->setProperty("ctrlId", id);
    return e;
}
}  // namespace

CChangePasswordDlg::CChangePasswordDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Change Password"));
    m_pUser = new QComboBox(this);
    m_pUser->setProperty("ctrlId", 1190);
    m_pOld = MaskedEdit(this, 1143);
    m_pNew = MaskedEdit(this, 1144);
    m_pCheck = MaskedEdit(this, 1145);
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setProperty("ctrlId", 1);
    m_pOk->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setProperty("ctrlId", 2);
    m_pMessage = new CImageStatic(this);
    m_pMessage->setProperty("ctrlId", 1141);
    m_pMessage->setMinimumHeight(18);

    auto* form = new QFormLayout;
    const struct {
        int id;
        const char* text;
        QWidget* w;
    } rows[] = {{1191, "User:", m_pUser},
                {1146, "Old Password:", m_pOld},
                {1147, "New Password:", m_pNew},
                {1148, "Confirm Password:", m_pCheck}};
    for (const auto& r : rows) {
        auto* l = new QLabel(QString::fromUtf8(r.text), this);
        l->setProperty("ctrlId", r.id);
        form->addRow(l, r.w);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(m_pMessage);
    top->addLayout(buttons);
    connect(m_pOk, &QPushButton::clicked, this, &CChangePasswordDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CChangePasswordDlg::reject);

    CShellServices& s = Services();
    const std::string current = s.GetLogUser();
    m_pMessage->SetLinkColors(ColorRef(0x00FF6600), ColorRef(0x00FF0000), ColorRef(0x008B1A55));
    m_pMessage->hide();
    // Only an administrator can pick another user; anyone else sees a disabled combo holding their
    // own name.
    const bool admin = g_bAdministrator.load() != 0;
    m_pUser->setEnabled(admin);
    if (admin) {
        const std::vector<UserRow> users = s.GetUsers();
        if (users.empty()) {
            qWarning("No available user found !!!!!");
        }
        // If the logged-in user is not in the list, the first user stays selected.
        int selected = 0;
        for (size_t i = 0; i < users.size(); ++i) {
            m_pUser->addItem(QString::fromStdString(users[i].userid));
            if (users[i].userid == current) {
                selected = int(i);
            }
        }
        m_pUser->setCurrentIndex(selected);
    } else {
        m_pUser->addItem(QString::fromStdString(current));
    }
    m_pOk->setEnabled(false);
    s.TranslateWindow(this, "CHANGEPASSWORDDLG");
    // The id is kept so timerEvent can tell this timer from others, which go to QDialog.
    m_nTimer = startTimer(500);
}

QString CChangePasswordDlg::MessageText() const {
    return !m_pMessage->isHidden() ? m_pMessage->GetText() : QString();
}

void CChangePasswordDlg::ShowMessage(const QString& text) {
    m_pMessage->SetText(text);
    m_pMessage->show();
}

void CChangePasswordDlg::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_nTimer) {
        // Re-checked every 500 ms: OK stays disabled while any of the three fields is empty.
        m_pOk->setEnabled(!m_pOld->text().isEmpty() && !m_pNew->text().isEmpty() &&
                          !m_pCheck->text().isEmpty());
        return;
    }
    QDialog::timerEvent(e);
}

void CChangePasswordDlg::accept() {
    CShellServices& s = Services();
    // substr counts bytes of the UTF-8 form, so a name longer than 63 bytes is cut before the
    // lookup.
    const std::string user = m_pUser->currentText().toStdString().substr(0, 63);
    UserRow row;
    const bool found = s.GetUser(user, row);
    bool oldOk = false;
    // A user with a stored password must give that password. A user without one is accepted only
    // when an administrator types the logged-in user's password, so for a non-administrator such a
    // user always fails here.
    if (found && !row.password.empty()) {
        oldOk = s.CheckPassword(row, m_pOld->text().toStdString());
    } else if (found && g_bAdministrator.load() != 0) {
        // A user without a password yet: the administrator confirms with his own.
        UserRow admin;
        oldOk = s.GetUser(s.GetLogUser(), admin) && !admin.password.empty() &&
                s.CheckPassword(admin, m_pOld->text().toStdString());
    }
    if (!oldOk) {
        ShowMessage(PromptText(700003, "The old password is invalid."));
        return;
    }
    const QString problem = NewPasswordProblem(m_pNew->text());
    if (!problem.isEmpty()) {
        ShowPrompt(this, problem);
        return;
    }
    // Checked before the match test, so a confirmation containing a quote gets this prompt rather
    // than the mismatch message.
    if (HasQuoteCharacter(m_pCheck->text())) {
        ShowPrompt(this, PromptText(900153, "The password can't contain these characters \" '"));
        return;
    }
    if (m_pNew->text() != m_pCheck->text()) {
        ShowMessage(PromptText(700004, "The passwords is not match."));
        return;
    }
    if (s.SetPassword(user, m_pNew->text().toStdString()) != 0) {
        // The old password was right: only the write failed, and the dialog keeps its inputs.
        ShowPrompt(this, PromptText(900064, "Failed!"));
        return;
    }
    // A remembered login of this user ends with the old password.
    if (user == s.GetParamText("saveusername", "admin")) {
        s.SetParamText("savetoken", std::string());
        s.SetParamInt("savepassword", 0);
    }
    ShowPrompt(this, PromptText(500004, "Password is successfully changed."));
    // Reached only after the success prompt, so the dialog closes with an accepted result only
    // when the new password was stored.
    QDialog::accept();
}
