#pragma once

// The modal device manager: camera groups on the left, the cameras of the selected group on the
// right; adds, edits and deletes cameras through the device sheet, searches the LAN, adds,
// renames and deletes groups, moves cameras between groups by dragging them onto a group, and
// changes an ONVIF camera's network address. Writes the settings database itself and tells the
// main window what changed. GUI thread.

#include <QDialog>
#include <QPoint>

class CReportListCtrl;
class QLineEdit;
class QPushButton;
class QToolBar;

namespace devices {

class CDeviceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDeviceDlg(QWidget* parent = nullptr);

    // The commands of the toolbar, the pop-up menus and the Modify button.
    void OnSearchDevice();
    void OnAddDevice();
    void OnEditDevice();
    void OnDeleteDevice();
    void OnBrowseWeb();
    void OnModifyNetwork();
    void OnAddGroup();
    void OnDeleteGroup();
    void OnRenameGroup();

    CReportListCtrl* GroupList() const { return m_pGroups; }
    CReportListCtrl* DeviceList() const { return m_pDevices; }
    QToolBar* ToolBar() const { return m_pToolBar; }

    // Fills the camera list with the group of the row (row 0 when -1 or out of range).
    void FillDevices(int groupRow);
    int CameraIdOfRow(int row) const;
    int GroupIdOfRow(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FillGroups();
    int SelectedGroupRow() const;
    void OnGroupSelected();
    void OnDeviceSelected();
    void OnDeviceMenu(const QPoint& pos);
    void OnGroupMenu(const QPoint& pos);
    void OnGroupRenamed(int row, const QString& text);
    void UpdateModifyButton();
    void MoveSelectedCameras(int groupRow);
    // Drag feedback: the group row under the cursor becomes the selected drop row.
    void ShowDropRow(QPoint global);
    void RefreshStreamUris(int cameraId);

    QToolBar* m_pToolBar = nullptr;
    CReportListCtrl* m_pGroups = nullptr;
    CReportListCtrl* m_pDevices = nullptr;
    QLineEdit* m_pIp = nullptr;
    QLineEdit* m_pNetmask = nullptr;
    QLineEdit* m_pGateway = nullptr;
    QPushButton* m_pModify = nullptr;
    int m_nLastDeviceRow = -1;
    bool m_bInitialised = false;
    bool m_bGroupSelected = false;
    bool m_bRenaming = false;
    // A drag of cameras onto a group.
    bool m_bDragging = false;
    QPoint m_dragStart;
    int m_nDragGroupRow = -1;
    quint64 m_nDragStartMs = 0;  // event time of the drag's start
    int m_nDropRow = -1;         // the group row under the cursor once the hold has lasted
};

}  // namespace devices
