#pragma once

// "New Group": asks for the name of a new camera group; OK is enabled only while the name is
// not empty. The device manager tests and stores the name. GUI thread.

#include <QDialog>

class CNoQuoteEdit;
class QPushButton;

namespace devices {

class CNewGroupDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNewGroupDlg(QWidget* parent = nullptr);
    // The typed name after OK.
    QString m_strName;

    CNoQuoteEdit* NameEdit() const { return m_pEdit; }
    QPushButton* OkButton() const { return m_pOk; }

private:
    void OnTimer();
    CNoQuoteEdit* m_pEdit;
    QPushButton* m_pOk;
};

}  // namespace devices
