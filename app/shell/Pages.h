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

using PageFactory = std::function<CPageBase*(QWidget* parent)>;
