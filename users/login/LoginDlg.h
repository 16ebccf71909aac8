/*
 * Declares a Qt dialog that takes a user name from a combo box and a password, with auto-login and
 * save-password check boxes, and leaves the entered name, password and auto-login choice in public
 * fields. Its private helpers fill in remembered logins, verify a user, and update the OK button
 * and the message area.
 */
#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QLineEdit;
class QCheckBox;
class QPushButton;
class CImageStatic;

// Start-up login (0, 1), unlock (0, 0) and log-off question (1, 1).
class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    CLoginDlg(int logOff, int notLock, QWidget* parent = nullptr);
    ~CLoginDlg() override;

    QString m_strUserName;
    QString m_strPassword;
    int m_bAutoLogin = 0;
    int m_bLogOff;
    int m_bNotLock;

    // The controls, for tests and translation.
    QComboBox* UserCombo() const { return m_pUser; }
    QLineEdit* PasswordEdit() const { return m_pPassword; }
    QCheckBox* AutoLoginBox() const { return m_pAutoLogin; }
    QCheckBox* SavePasswordBox() const { return m_pSavePassword; }
    QPushButton* OkButton() const { return m_pOk; }
    QString MessageText() const;

public slots:
    // This overrides QDialog::accept, so the normal accept path, such as the OK button, runs this
    // slot instead of closing the dialog directly.
    void accept() override;

protected:

private:
    void OnInitDialog();
    void OnSelchangeUser();
    void UpdateOk();
    void ShowMessage(const QString& text);
    void FillRemembered(const std::string& user);
    void ShowFirstLoginNote(const std::string& user);
    // Verify returns its verdict and also reports a second result through firstLogin.
    bool Verify(const std::string& user, bool* firstLogin);

    QComboBox* m_pUser = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QCheckBox* m_pAutoLogin = nullptr;
    QCheckBox* m_pSavePassword = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    CImageStatic* m_pMessage = nullptr;
    std::string m_strRemembered;  // the remembered-login token shown as the password
};
