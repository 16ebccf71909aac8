/*
 * Declares the dialog that changes a password. The accessors expose its controls and the visible
 * message text. accept validates the inputs and stores the password, and timerEvent enables OK.
 */
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class CImageStatic;

// A viewer changes his own password; the administrator any user's.
class CChangePasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit CChangePasswordDlg(QWidget* parent = nullptr);

    QComboBox* UserCombo() const { return m_pUser; }
    QLineEdit* OldEdit() const { return m_pOld; }
    QLineEdit* NewEdit() const { return m_pNew; }
    QLineEdit* CheckEdit() const { return m_pCheck; }
    QPushButton* OkButton() const { return m_pOk; }
    QString MessageText() const;

public slots:
    void accept() override;

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    void ShowMessage(const QString& text);
    QComboBox* m_pUser;
    QLineEdit* m_pOld;
    QLineEdit* m_pNew;
    QLineEdit* m_pCheck;
    QPushButton* m_pOk;
    CImageStatic* m_pMessage;
    // Id of the 500 ms timer started in the constructor; timerEvent compares against it.
    int m_nTimer = 0;
};
