// The two search pages under the Playback page's device tree and the open-folder bar:
//   Each Day: a file type and a day, shown on the time line; Open File plays one chosen file.
//   All Files: a date and time range, a type and a span of recording roots, shown as a paged
//   list; Open File lists and plays one chosen file; the open-folder bar lists a folder.
// They check the user's choices and hand them to the page through the view. GUI thread only.
#pragma once

#include <QWidget>

class CPlayDlg;
class QComboBox;
class QDateEdit;
class QLabel;
class CImageButton;
class QTimeEdit;

// Fills a file type combo: All, Manual, Motion, Schedule; selection 0.
void FillFileTypes(QComboBox* combo);

class CEachDayPage : public QWidget {
    Q_OBJECT
public:
    CEachDayPage(CPlayDlg* page, QWidget* parent = nullptr);
    void OnSearch();
    void OnOpenFile();
    void OnSetActive();
    void ApplyLanguage();
    QComboBox* TypeCombo() const { return m_pType; }
    QDateEdit* DayEdit() const { return m_pDay; }
    CImageButton* SearchButton() const { return m_pSearch; }
    CImageButton* OpenFileButton() const { return m_pOpen; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CPlayDlg* m_pPage;
    QLabel* m_pTypeLabel;
    QComboBox* m_pType;
    QLabel* m_pDayLabel;
    QDateEdit* m_pDay;
    CImageButton* m_pOpen;
    CImageButton* m_pSearch;
};

// One button that lists the ".avi" files of a chosen folder in the result list.
class COpenFolderDlg : public QWidget {
    Q_OBJECT
public:
    COpenFolderDlg(CPlayDlg* page, QWidget* parent = nullptr);
    void OnOpenFolder();
    void ApplyLanguage();
    CImageButton* Button() const { return m_pButton; }
    QString Folder() const { return m_strFolder; }

private:
    CPlayDlg* m_pPage;
    CImageButton* m_pButton;
    QString m_strFolder;
};

class CAllFilesPage : public QWidget {
    Q_OBJECT
public:
    CAllFilesPage(CPlayDlg* page, QWidget* parent = nullptr);
    void OnSearchAll();
    void OnOpenFile();
    // Shown: the default range is taken now unless the user has chosen one.
    void OnSetActive();
    void ApplyLanguage();
    void FillDriveCombos();
    QDateEdit* StartDay() const { return m_pStartDay; }
    QDateEdit* StopDay() const { return m_pStopDay; }
    QTimeEdit* StartTime() const { return m_pStartTime; }
    QTimeEdit* StopTime() const { return m_pStopTime; }
    QComboBox* TypeCombo() const { return m_pType; }
    QComboBox* FirstDrive() const { return m_pFirstDrive; }
    QComboBox* LastDrive() const { return m_pLastDrive; }
    CImageButton* SearchButton() const { return m_pSearch; }
    CImageButton* OpenFileButton() const { return m_pOpen; }
    COpenFolderDlg* FolderBar() const { return m_pFolderBar; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void SetDefaultRange();
    CPlayDlg* m_pPage;
    bool m_bRangeChosen = false;
    bool m_bSettingRange = false;
    QDateEdit* m_pStartDay;
    QTimeEdit* m_pStartTime;
    QDateEdit* m_pStopDay;
    QTimeEdit* m_pStopTime;
    QComboBox* m_pType;
    QComboBox* m_pFirstDrive;
    QComboBox* m_pLastDrive;
    CImageButton* m_pOpen;
    COpenFolderDlg* m_pFolderBar;
    CImageButton* m_pSearch;
};
