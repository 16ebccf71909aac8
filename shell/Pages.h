#pragma once

// The pages of the main window's sheet. The Live, Playback and Map pages derive from these
// bases; until a page is plugged in, an empty placeholder stands in its tab.
//   CBrenvikView::SetPageFactory(0, [](QWidget* parent) { return new CLiveDlg(parent); });

#include <QWidget>
#include <functional>

class CPageBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // kind: 0 added, 1 deleted, 2 modified, 3 record/alarm enable changed, 4 online/offline.
    virtual void UpdateCameraItem(int kind, int cameraId) {}
    virtual void AddGroupItem(int groupId) {}
    virtual void DeleteGroupItem(int groupId) {}
    virtual void RenameGroupItem(int groupId) {}
    virtual void ApplyLanguage() {}
    // The page's tab was activated.
    virtual void OnActivated() {}
    // Another page's tab was activated while this one was active.
    virtual void OnDeactivated() {}
};

class CLivePageBase : public CPageBase {
    Q_OBJECT
public:
    using CPageBase::CPageBase;
    virtual void ResetEnlarged() {}
    virtual void RebuildGrid() {}
    virtual void ApplyPtzPanelVisibility() {}
    virtual void EnterFullScreen() {}
    virtual void LeaveFullScreen() {}
    // From here on the page's activation handling runs.
    virtual void SetReady(bool ready) {}
    // Clears the run flag: the page's worker threads end.
    virtual void StopRunning() {}
    // Layout chosen in the main frame (cell count and variant).
    virtual void SetLayout(int viewNum, int viewMode) {}
};

// The Playback page's searches, which the view forwards from the search pages and the
// open-folder bar (the shell does not know the page itself).
class CPlaybackPageBase : public CPageBase {
    Q_OBJECT
public:
    using CPageBase::CPageBase;
    virtual int CheckCameraSelected() = 0;
    virtual int SearchDay(int typeIndex, const QString& day, const QString& day8) = 0;
    virtual void SearchRange(const QString& root, int y1, int m1, int d1, int y2, int m2, int d2,
                             const QString& startTime, const QString& endTime, int typeIndex) = 0;
    virtual void OpenFile(const QString& path, const QString& name) = 0;
    virtual void OpenFolder(const QString& pattern, const QString& folder) = 0;
    virtual void PlaySingleFile(const QString& path, const QString& name) = 0;
    virtual void ClearResults() = 0;
    virtual void ShowTimelineMode() = 0;
    virtual void ShowListMode() = 0;
};

using PageFactory = std::function<CPageBase*(QWidget* parent)>;
