/*
 * Signs a user in, unlocks a locked session, or confirms log-off; logOff and notLock choose the
 * mode. The constructor builds the controls. OnInitDialog then selects the saved user, loads any
 * remembered token and shows the first-login note, and OnSelchangeUser repeats this for a newly
 * picked user. accept validates the input and calls Verify, which checks either the remembered
 * token or the stored password; it may also set admin's first password. Finally it stores the
 * auto-login and remember settings and sets the global logged-in and administrator flags.
 */
#include "users/login/LoginDlg.h"

#include <QCheckBox>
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
#include "users/rights/UserRights.h"

namespace {
// Shown masked in place of a remembered password; cannot be typed.
const QString kRememberedMark = QStringLiteral("\x01\x02\x03\x04\x05\x06\x07\x08");

void SetId(QWidget* w, int id) {
    w->setProperty("ctrlId", id);
}
}  // namespace

CLoginDlg::CLoginDlg(int logOff, int notLock, QWidget* parent)
    : QDialog(parent), m_bLogOff(logOff), m_bNotLock(notLock) {
    // The caption is keyed "0" in the language files (a dialog's own id); each mode says what
    // its button does.
    const bool unlock = logOff == 0 && notLock == 0;
    // logOff non-zero means Log Off, logOff and notLock both zero mean Unlock, and anything else
    // means Login; for example, (0, 1) gives Login.
    setWindowTitle(logOff != 0 ? QStringLiteral("Log Off")
                               : (unlock ? QStringLiteral("Unlock") : QStringLiteral("Login")));
    m_pUser = new QComboBox(this);
    m_pUser->setEditable(true);
    SetId(m_pUser, 1288);
    m_pPassword = new QLineEdit(this);
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pPassword->setMaxLength(31);
    SetId(m_pPassword, 1111);
    m_pAutoLogin = new QCheckBox(QStringLiteral("Auto Login"), this);
    SetId(m_pAutoLogin, 1140);
    m_pSavePassword = new QCheckBox(QStringLiteral("Save Password"), this);
    SetId(m_pSavePassword, 1202);
    m_pOk = new QPushButton(logOff != 0 ? QStringLiteral("Log Off and Exit")
                                        : (unlock ? QStringLiteral("Unlock") : QStringLiteral("Sign in")),
                            this);
    SetId(m_pOk, 1);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetId(m_pCancel, 2);
    m_pMessage = new CImageStatic(this);
    SetId(m_pMessage, 1141);

    auto* form = new QFormLayout;
    auto* userLabel = new QLabel(QStringLiteral("User:"), this);
    auto* passLabel = new QLabel(QStringLiteral("Password:"), this);
    SetId(userLabel, 1286);
    SetId(passLabel, 1287);
    form->addRow(userLabel, m_pUser);
    form->addRow(passLabel, m_pPassword);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_pAutoLogin);
    checks->addWidget(m_pSavePassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(checks);
    top->addWidget(m_pMessage);
    top->addLayout(buttons);
    m_pMessage->setMinimumHeight(18);

    connect(m_pOk, &QPushButton::clicked, this, &CLoginDlg::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &CLoginDlg::reject);
    // activated fires only when the user picks an item, not on setCurrentIndex, so OnInitDialog
    // loads the remembered token itself.
    connect(m_pUser, qOverload<int>(&QComboBox::activated), this, [this](int) { OnSelchangeUser(); });
    // textEdited is emitted only for user edits, not for setText. FillRemembered can therefore put
    // the mark in without losing its token, while any keystroke turns the field into a typed
    // password.
    connect(m_pPassword, &QLineEdit::textEdited, this, [this]() { m_strRemembered.clear(); });
    // Sign in is ready with the keys that fill the fields: a password typed or pasted and
    // Return at once must not meet a button still greyed.
    connect(m_pPassword, &QLineEdit::textChanged, this, &CLoginDlg::UpdateOk);
    connect(m_pUser, &QComboBox::currentTextChanged, this, &CLoginDlg::UpdateOk);
    OnInitDialog();
}

CLoginDlg::~CLoginDlg() = default;

QString CLoginDlg::MessageText() const {
    return !m_pMessage->isHidden() ? m_pMessage->GetText() : QString();
}

void CLoginDlg::ShowMessage(const QString& text) {
    m_pMessage->SetText(text);
    m_pMessage->show();
}

void CLoginDlg::OnInitDialog() {
    CShellServices& s = Services();
    m_pMessage->SetLinkColors(ColorRef(0x00FF6600), ColorRef(0x00FF0000), ColorRef(0x008B1A55));
    m_pMessage->SetBackColors(palette().color(QPalette::Button), palette().color(QPalette::Button));
    m_pMessage->hide();

    const std::vector<UserRow> users = s.GetUsers();
    // Defaults to "admin" when no name is saved. The name is cut to 63 bytes, like the other name
    // lookups.
    const std::string saved = s.GetParamText("saveusername", "admin").substr(0, 63);
    int selected = 0;
    UserRow remembered;
    for (size_t i = 0; i < users.size(); ++i) {
        m_pUser->addItem(QString::fromStdString(users[i].userid));
        if (users[i].userid == saved) {
            selected = int(i);
        }
    }
    if (users.empty()) {
        qWarning("No available user found !!!!!");
    } else {
        // If the saved name is not listed, the first user's row supplies the auto-login flag and
        // the remembered token.
        remembered = users[size_t(selected)];
        m_pUser->setCurrentIndex(selected);
    }
    m_bAutoLogin = remembered.autologin == 1 ? 1 : 0;
    m_strPassword.clear();

    // While the session is locked, the user cannot be changed and both the auto-login and
    // save-password boxes are hidden.
    if (g_bLocked.load() != 0) {
        m_pAutoLogin->hide();
        m_pUser->setEnabled(false);
        m_pSavePassword->hide();
        m_pSavePassword->setEnabled(false);
    }
    if (m_bLogOff != 0) {
        m_pUser->setEnabled(false);
    }
    UpdateOk();
    // For example, logOff 0 with notLock 0 selects "LOCKDLG".
    const char* section = m_bLogOff != 0 ? "LOGOFFDLG" : (m_bNotLock == 0 ? "LOCKDLG" : "LOGINDLG");
    s.TranslateWindow(this, section);
    m_pPassword->setFocus();
    if (!users.empty()) {
        FillRemembered(remembered.userid);
    }
    m_pAutoLogin->setChecked(m_bAutoLogin != 0);
    ShowFirstLoginNote(remembered.userid);
}

void CLoginDlg::ShowFirstLoginNote(const std::string& user) {
    // At start-up an administrator without a password chooses one by signing in: say so, or the
    // first password typed would look like a guess that happened to work.
    UserRow row;
    // Shown only at a login (neither log-off nor unlock), only for "admin", and only while that
    // user's stored password is empty.
    const bool first = m_bLogOff == 0 && m_bNotLock != 0 && user == "admin" &&
                       Services().GetUser(user, row) && row.password.empty();
    if (first) {
        ShowMessage(PromptText(700005,
                               "No administrator password is set yet: the password you sign in with now "
                               "becomes the administrator's password."));
    } else {
        m_pMessage->hide();
    }
}

void CLoginDlg::FillRemembered(const std::string& user) {
    CShellServices& s = Services();
    m_strRemembered.clear();
    // All three must hold: savepassword equals 1, no lock, and the user is the saved name.
    // Otherwise nothing is filled and m_strRemembered stays empty.
    if (s.GetParamInt("savepassword", 0) == 1 && g_bLocked.load() == 0 &&
        user == s.GetParamText("saveusername", "admin")) {
        m_strRemembered = s.GetParamText("savetoken", "");
        if (!m_strRemembered.empty()) {
            m_pSavePassword->setChecked(true);
            m_pPassword->setText(kRememberedMark);
        }
    }
}

void CLoginDlg::OnSelchangeUser() {
    const std::string user = m_pUser->currentText().toStdString().substr(0, 63);
    UserRow row;
    Services().GetUser(user, row);
    m_bAutoLogin = row.autologin == 1 ? 1 : 0;
    m_pAutoLogin->setChecked(m_bAutoLogin != 0);
    // clear() does not emit textEdited; FillRemembered resets m_strRemembered itself.
    m_pPassword->clear();
    m_pSavePassword->setChecked(false);
    m_pPassword->setFocus();
    FillRemembered(user);
    ShowFirstLoginNote(user);
}

void CLoginDlg::UpdateOk() {
    m_pOk->setEnabled(!m_pUser->currentText().isEmpty() && !m_pPassword->text().isEmpty());
}

bool CLoginDlg::Verify(const std::string& user, bool* firstLogin) {
    CShellServices& s = Services();
    *firstLogin = false;
    // Remembered path: no password is checked. The token loaded for this user must still equal the
    // stored "savetoken", and the name must be the saved one.
    if (!m_strRemembered.empty() && m_pPassword->text() == kRememberedMark) {
        return m_strRemembered == s.GetParamText("savetoken", "") &&
               user == s.GetParamText("saveusername", "admin");
    }
    UserRow row;
    if (!s.GetUser(user, row)) {
        return false;
    }
    // For any other user or mode, an empty stored password refuses the sign-in.
    if (row.password.empty()) {
        // Nothing is built in: the administrator's first sign-in at start-up chooses the password.
        *firstLogin = user == "admin" && m_bLogOff == 0 && m_bNotLock != 0;
        return *firstLogin;
    }
    return s.CheckPassword(row, m_pPassword->text().toStdString());
}

void CLoginDlg::accept() {
    CShellServices& s = Services();
    // The name is trimmed; the password is taken exactly as typed.
    m_strUserName = m_pUser->currentText().trimmed();
    m_strPassword = m_pPassword->text();
    if (m_strUserName.isEmpty()) {
        ShowMessage(PromptText(700000, "Username entered was blank."));
        return;
    }
    if (m_strPassword.isEmpty()) {
        ShowMessage(PromptText(700001, "Password entered was blank."));
        return;
    }
    // Only these two names can go on, whatever GetUsers lists.
    if (m_strUserName != QLatin1String("admin") && m_strUserName != QLatin1String("viewer")) {
        ShowPrompt(this, PromptText(900146, "The Username is non-existent."));
        return;
    }
    const std::string user = m_strUserName.toStdString();
    bool firstLogin = false;
    if (!Verify(user, &firstLogin)) {
        ShowMessage(PromptText(700002, "Password is incorrect."));
        return;
    }
    if (firstLogin) {
        const QString problem = NewPasswordProblem(m_strPassword);
        if (!problem.isEmpty()) {
            ShowPrompt(this, problem);
            return;
        }
        // A failed write is reported as a wrong password, and no setting is changed.
        if (s.SetPassword(user, m_strPassword.toStdString()) != 0) {
            ShowMessage(PromptText(700002, "Password is incorrect."));
            return;
        }
    }
    m_bAutoLogin = m_pAutoLogin->isChecked() ? 1 : 0;
    s.SetAutoLogin(user, m_bAutoLogin);

    // When unlocking with a saved password, savepassword stays 1 and the token is left untouched;
    // the checkbox is hidden in that case.
    const bool keepSaved = g_bLocked.load() != 0 && s.GetParamInt("savepassword", 0) == 1;
    const bool save = keepSaved || m_pSavePassword->isChecked();
    s.SetParamInt("savepassword", save ? 1 : 0);
    if (!keepSaved) {
        // With the mark untouched and a token loaded, the same token is kept. With a typed
        // password and Save checked, MakeRememberToken makes a new one. With Save unchecked, the
        // token is emptied.
        const bool reuse = save && !m_strRemembered.empty() && m_strPassword == kRememberedMark;
        s.SetParamText("savetoken", save ? (reuse ? m_strRemembered : MakeRememberToken()) : std::string());
    }
    // Written on every successful accept, so the next dialog preselects this user.
    s.SetParamText("saveusername", user);
    m_strPassword.clear();
    g_bLoggedIn = 1;
    // Recomputed from the name at each sign-in.
    g_bAdministrator = IsAdministratorName(user.c_str()) ? 1 : 0;
    QDialog::accept();
}
