// The right-hand side of the Map page: the map toolbar (Modify, Delete Map, Zoom In, Zoom Out,
// Reset, Delete Hot) over the map canvas. It reads the map row at creation and after the Edit
// Map dialog and hands the picture to the canvas. GUI thread only.
#pragma once

#include <QWidget>
#include <functional>

class CMapWnd;
class QAction;
class QToolBar;

class CMapPanelDlg : public QWidget {
    Q_OBJECT
public:
    // Command ids of the toolbar.
    enum : unsigned {
        ID_MAP_MODIFY = 32783,
        ID_MAP_DELETE = 32784,
        ID_MAP_ZOOMOUT = 32785,
        ID_MAP_ZOOMIN = 32786,
        ID_MAP_RESET = 32787,
        ID_MAP_DELETEHOT = 32788,
    };

    explicit CMapPanelDlg(QWidget* parent = nullptr);

    CMapWnd* Canvas() const { return m_pCanvas; }
    QToolBar* ToolBar() const { return m_pToolBar; }
    QAction* Action(unsigned cmdId) const;

    void ModifyMap();
    void DeleteMap();
    void DeleteHot();
    // The camera was removed from the system: previews closed, its icon and rows gone.
    void RemoveCamera(int cameraId);
    QRect GetCanvasScreenRect() const;
    void ApplyLanguage();

    // How the Edit Map dialog runs (tests answer it); the default runs it modally.
    using DialogRunner = std::function<int(QWidget* dialog)>;
    static void SetDialogRunner(DialogRunner runner);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void LoadMapRow();
    QToolBar* m_pToolBar = nullptr;
    CMapWnd* m_pCanvas = nullptr;
};
