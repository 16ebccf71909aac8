// The Live page: the device tree in a 240-pixel column, the PTZ panel's place below it and the
// grid of view cells. It binds cameras to cells (drop, double-click, tree menu), follows device
// events, and owns the workers (live/worker/LiveWorker.h: the connection thread that opens and
// reopens every enabled camera's streams, the housekeeping and the UI poll workers).
//
// Threads: everything here runs on the GUI thread. The page lock guards the cell lists; after
// every change of the grid, a cell's camera, a tour or the selection the page publishes a
// snapshot of the cells (PublishCells) that the workers read instead of the widgets. The workers
// reach the page only through the UWM_ messages, which it handles here.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/db/Records.h"
#include "live/KeepAwake.h"
#include "live/RetryCounters.h"
#include "live/SpaceNotice.h"
#include "live/StreamUrl.h"
#include "shell/Pages.h"

class CDragTreeCtrl;
class CIpCamera;
class CLiveCellDlg;
class CPtzPanelDlg;
class QGroupBox;
class QTreeWidgetItem;
namespace live {
class CLiveWorker;
}

class CLiveDlg : public CLivePageBase {
    Q_OBJECT
public:
    explicit CLiveDlg(QWidget* parent = nullptr);
    ~CLiveDlg() override;

    // Starts the page: accelerated-output probe, device tree, grid and the connection thread.
    void InitPage();
    // Stops the connection thread (cooperatively) and saves the cell positions.
    void ShutdownPage();

    // The sheet's calls.
    void SetLayout(int count, int mode) override;
    void SetReady(bool ready) override { m_bSheetReady = ready; }
    void StopRunning() override;
    void OnActivated() override;
    void OnDeactivated() override;
    void ApplyLanguage() override;
    int ViewNum() const { return m_nViewNum; }
    int ViewMode() const { return m_nViewMode; }

    // Grid (GUI thread).
    void RebuildGrid() override;
    void RelayoutGrid(bool restart);
    void RelayoutGridFullScreen(bool restart);
    void ResetEnlarged() override { m_bEnlarged = false; }
    bool IsEnlarged() const { return m_bEnlarged; }
    // The program's main window, also while the page is a full-screen window of its own.
    QWidget* MainWindow() const {
        return m_bInFullScreen && m_pFullScreenParent != nullptr ? m_pFullScreenParent->window() : window();
    }
    void SelectCell(CLiveCellDlg* cell);
    void ToggleEnlargeCell(CLiveCellDlg* cell);
    void ToggleEnlargeCellFullScreen(CLiveCellDlg* cell);
    void DropCellOnCell(QPoint fromGlobal, QPoint toGlobal);
    void SwapCells(CLiveCellDlg* a, CLiveCellDlg* b);
    void EnterFullScreen() override;
    void LeaveFullScreen() override;
    void ApplyPtzPanelVisibility() override;
    void LoadEngineCamera(const CameraRecord& camera);
    void AddCameraCell(CLiveCellDlg* cell);
    void RemoveCameraCell(int cameraId);
    CLiveCellDlg* FindCameraCell(int cameraId);
    bool IsCameraCellBound(int cameraId);
    void SaveCellPosition();
    // A new cell at (count, position) tours when the round table holds an enabled tour there.
    bool LoadCellTour(CLiveCellDlg* cell, int count, int position);

    // Binding and lookups.
    void DragToView(int cameraId, QPoint globalPoint);
    void BindCameraToCell(const CameraRecord& camera, CLiveCellDlg* cell);
    void PlayCamera(int cameraId);  // tree double-click and "Play"
    CLiveCellDlg* FindFreeCell();
    bool IsCameraInGrid(int cameraId);
    // A grid cell shows the camera's pictures now: the page is in front and the cell's display runs.
    bool IsCameraShownLive(int cameraId);
    CLiveCellDlg* CellFromCamera(int cameraId);
    CLiveCellDlg* CellFromPoint(QPoint globalPoint);
    CLiveCellDlg* CellFromIndex(int index);
    CLiveCellDlg* SelectedCell() const { return m_pSelectedCell; }
    std::vector<CLiveCellDlg*> GridCells();
    std::vector<CLiveCellDlg*> CameraCells();
    void PlayAllCells(bool start);
    void SetAllCellsAudio(bool on);
    void SetOtherCellsAudio(int cameraId, bool mute);
    void RefreshCellsOfCamera(CIpCamera* camera);
    void CameraLeftGrid(int cameraId);
    void RemoveAllCells();
    // Every touring cell stops its tour for good (its row disabled).
    void StopAllTours();
    bool CheckRights();

    // Device tree and device events (kind 0 added, 1 deleted, 2 modified, 3 flags, 4 status).
    void BuildDeviceTree();
    void UpdateCameraItem(int kind, int cameraId) override;
    void AddGroupItem(int groupId) override;
    void DeleteGroupItem(int groupId) override;
    void RenameGroupItem(int groupId) override;
    CDragTreeCtrl* DeviceTree() const { return m_pTree; }
    bool IsKeepingAwake() const { return m_KeepAwake.IsHeld(); }
    QTreeWidgetItem* FindCameraItem(int cameraId);
    const CameraRecord* TreeRecord(int cameraId);

    // Stream URLs and the workers (the connection thread lives in live/worker).
    static QString BuildStreamUrl(const CameraRecord& camera, const ProfileRecord& profile, int size = 512);
    live::CLiveWorker& Worker() { return *m_pWorker; }
    live::CRetryCounters& Retry();
    int CheckOpenMain() const;
    int PassCount() const;
    // Turns of the UI poll worker and storage checks of the housekeeping worker so far (GUI
    // thread; tests, diagnostics).
    int PollTurns() const;
    int StorageChecks() const;
    // Length of one loop turn; a pass runs every 100th turn (50 ms by default; tests shorten it).
    void SetTurnMs(int ms);
    // Hands the workers a fresh copy of what the cells show (GUI thread).
    void PublishCells();
    // A cell shows another camera without a new binding (a tour's step, start or stop): the
    // snapshot, and for the selected cell the PTZ panel and the offline flag, follow.
    void CellCameraChanged(CLiveCellDlg* cell);

    // Outside services, wired by the shell: rights check, schedule push, status fan-out.
    static void SetRightsCheck(std::function<bool(QWidget*)> check);
    static void SetSchedulePush(std::function<void(int cameraId, bool record, bool alarm)> push);

signals:
    // A camera's status column changed (the other pages update their trees).
    void CameraStatusChanged(int cameraId, int status);
    // The tree's "Enable" changed a camera: the view passes it to every page (kind 2).
    void CameraModified(int cameraId);
    // The recording folder fell below the free-space floor (text for the dialog bar) or is fine.
    void SpaceWarning(const QString& text, bool low);

protected:
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void OnTreeDrop(QTreeWidgetItem* item, QPoint globalPoint);
    void OnDblclkTreeCamera(QTreeWidgetItem* item);
    void OnTreeMenu(const QPoint& pos);
    void OnFirstLoad();
    void OnRemoveCamera(int cameraId);
    void OnCameraStatus(int status, int cameraId);
    void OnApplySchedules(int cameraId);
    void OnAudioIcon(int cameraId);
    // The connection worker's reports about one camera's cells.
    void OnCellsReconnecting(int cameraId, bool reachable);
    void OnCellsStartCamera(int cameraId, bool audio);
    void OnCellsDisconnected(int cameraId);
    // The event-log row of a camera whose streams stopped opening (failure: why), or that is back.
    void OnConnectionEpisode(int cameraId, bool lost, int failure);
    void CloseEngineCamera(int cameraId);
    QTreeWidgetItem* InsertCameraItem(int cameraId, QTreeWidgetItem* groupItem);
    QTreeWidgetItem* FindGroupItem(int groupId);
    void SetItemImage(QTreeWidgetItem* item, const char* status);
    QRect GridArea() const;
    CLiveCellDlg* TakeCameraCellFor(int count, int position);
    void PlaceCell(CLiveCellDlg* cell, int count, int mode, int position, const QRect& area);
    void HideOtherCells(CLiveCellDlg* keep, bool enlarging);
    void HandOverCamera(CLiveCellDlg* target, CLiveCellDlg* hidden);
    // Alarm popups and shell opens of the UI poll worker (live/uipoll/LiveAlarm.cpp).
    bool HandleUiPollMessage(int message, std::intptr_t lParam);
    void OnAlarm(int cameraId);
    void OnAlarmPopupClosed(CIpCamera* camera);

    // Widgets.
    CDragTreeCtrl* m_pTree = nullptr;
    QGroupBox* m_pPtzFrame = nullptr;
    CPtzPanelDlg* m_pPtzPanel = nullptr;
    std::map<QTreeWidgetItem*, CameraRecord> m_TreeRecords;

    // Cells.
    std::recursive_mutex m_PageLock;
    std::vector<CLiveCellDlg*> m_GridCells;
    std::vector<CLiveCellDlg*> m_CameraCells;
    CLiveCellDlg* m_pSelectedCell = nullptr;
    bool m_bEnlarged = false;
    bool m_bSheetReady = false;
    bool m_bActive = true;  // the page's tab is the active one (cells may show)
    bool m_bPlayAll = false;
    int m_nViewNum = 4;
    int m_nViewMode = 0;
    bool m_bInFullScreen = false;
    QPointer<QWidget> m_pFullScreenParent;
    QRect m_FullScreenGeometry;
    QPoint m_LastWheelPoint;
    QPoint m_LastZoomCenter;

    // Connection thread, housekeeping and UI poll workers.
    std::unique_ptr<live::CLiveWorker> m_pWorker;
    live::CSpaceNotice m_SpaceNotice;

    // Screen saver held off while the page runs (timer every 50 s retries a missing service).
    live::CKeepAwake m_KeepAwake;
    int m_nKeepAwakeTimer = 0;
};
