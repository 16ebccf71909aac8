#pragma once

// "Record Settings": recording folders (a check list of the home folder, the mounted writable
// volumes and the stored roots, plus a folder typed in), the free-space floor, the clean-up
// policy, log retention, file length, live smoothness, video output, alarm pop-up and start
// with login. OK checks the rights and the folders, stores everything and hands it to the
// running program; Cancel stores nothing. GUI thread only.

#include <QDialog>
#include <string>
#include <vector>

#include "settings/storage/StorageSettings.h"

class CDriveListCtrl;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CStorageSetDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStorageSetDlg(QWidget* parent = nullptr);

    CDriveListCtrl* DriveList() const { return m_pDrives; }
    // Row of a folder in the list, -1 when it is not listed.
    int RowOf(const std::string& path) const;
    QLineEdit* FolderEdit() const { return m_pFolder; }
    QPushButton* AddFolderButton() const { return m_pAdd; }
    QLineEdit* FreeEdit() const { return m_pFree; }
    QComboBox* LengthList() const { return m_pLength; }
    QComboBox* SmoothList() const { return m_pSmooth; }
    QComboBox* CleanUpList() const { return m_pCleanUp; }
    QCheckBox* AutoStartCheck() const { return m_pAutoStart; }
    QCheckBox* OnTopCheck() const { return m_pOnTop; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void AddRow(const std::string& path, bool checked);
    void OnAddFolder();

    StorageSettings m_before;
    std::vector<std::string> m_paths;  // per row
    CDriveListCtrl* m_pDrives = nullptr;
    QLineEdit* m_pFolder = nullptr;
    QPushButton* m_pAdd = nullptr;
    QComboBox* m_pSmooth = nullptr;
    QCheckBox* m_pQuality = nullptr;
    QLineEdit* m_pFree = nullptr;
    QComboBox* m_pCleanUp = nullptr;
    QComboBox* m_pOpLog = nullptr;
    QComboBox* m_pAlarmLog = nullptr;
    QComboBox* m_pLength = nullptr;
    QCheckBox* m_pOnTop = nullptr;
    QCheckBox* m_pAutoStart = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
