#pragma once

#include <QWidget>
#include <functional>

#include "shell/Pages.h"

class CKTUPropertySheet;
class CLoginDlg;

// The main window's central widget: owns the Live/Playback/Map sheet, forwards the frame's
// notifications to the pages, runs the start-up login and keeps the lock state.
class CBrenvikView : public QWidget {
    Q_OBJECT
public:
    explicit CBrenvikView(QWidget* parent = nullptr);
    ~CBrenvikView() override;

    // Page factories (index 0 Live, 1 Playback, 2 Map); set before the view is made.
    static void SetPageFactory(int index, PageFactory factory);
    // How login dialogs run (tests answer them); the default runs them modally.
    using DialogRunner = std::function<int(CLoginDlg& dlg)>;
    static void SetLoginRunner(DialogRunner runner);
    static int RunLogin(CLoginDlg& dlg);

    void OnInitialUpdate();
    CKTUPropertySheet* GetSheet() const { return m_pSheet; }
    CLivePageBase* LivePage() const;
    CPageBase* Page(int index) const;
    CPlaybackPageBase* PlayPage() const;

    void OnCameraAdded(int id);
    void OnCameraDeleted(int id);
    void OnCameraModified(int id);
    void OnEnableChanged(int id);
    void OnCameraStatusChanged(int id);
    void OnGroupAdded(int id);
    void OnGroupDeleted(int id);
    void OnGroupRenamed(int id);
    int IsLivePageActive() const;
    int HasActivePage() const;
    void ReactivateLivePage();
    void ChangeLiveLayout(int viewNum, int viewMode);
    void RebuildLiveGrid();
    void RelayoutLiveTree();
    void EnterFullScreen();
    void LeaveFullScreen();
    void ApplyLanguage(QWidget* menuBar);
    void ToggleLock();
    // Playback page commands of the search pages and the open-folder bar.
    int SearchDay(int typeIndex, const QString& day, const QString& day8);
    void SearchRange(const QString& root, int y1, int m1, int d1, int y2, int m2, int d2,
                     const QString& startTime, const QString& endTime, int typeIndex);
    void OpenFolder(const QString& pattern, const QString& folder);
    void PlaySingleFile(const QString& path, const QString& name);
    void OpenFile(const QString& path, const QString& name);
    int CheckCameraSelected();
    void ClearResults();
    void ShowTimelineMode();
    void ShowListMode();
    int LockState() const { return m_nLockState; }
    // The start-up login (timer 1001's work). Returns whether someone logged in.
    bool RunStartupLogin();

signals:
    // The start-up login was cancelled: the program ends.
    void loginCancelled();
    // A resumed session was locked when the program died: the frame locks again.
    void lockRequested();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void ForEachPage(const std::function<void(CPageBase*)>& f);
    CKTUPropertySheet* m_pSheet = nullptr;
    int m_nActivePage = -1;  // the page told last that it is active
    int m_nMargin = 4;
    int m_bMenuTranslated = 0;
    int m_nLockState = 1;
};
