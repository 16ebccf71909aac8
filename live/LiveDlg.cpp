// The Live page: its life (set-up, activation, shutdown), the cells' snapshot and the messages
// of the connection thread.
#include "live/LiveDlg.h"

#include <QGroupBox>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "core/controls/DragTreeCtrl.h"
#include "core/controls/Prompt.h"
#include "core/db/ParamKeys.h"
#include "core/lang/Language.h"
#include "core/messages/Messages.h"
#include "devices/DeviceOpeners.h"
#include "live/D3DRenderer.h"
#include "live/DeviceTreeItems.h"
#include "live/EngineLink.h"
#include "live/LayoutCatalog.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlgShared.h"
#include "live/LiveGlobals.h"
#include "live/LiveText.h"
#include "live/OpenFailureText.h"
#include "live/VideoGeometry.h"
#include "live/VideoWnd.h"
#include "live/housekeeping/WriteFailures.h"
#include "live/ptz/PtzPanelDlg.h"
#include "live/toolbar/LiveToolBar.h"
#include "live/uipoll/AlarmPopups.h"
#include "live/uipoll/UiPoll.h"
#include "live/worker/CameraRows.h"
#include "live/worker/EngineCameras.h"
#include "live/worker/LiveStore.h"
#include "live/worker/LiveWorker.h"
#include "users/log/LogWriter.h"

using namespace live;

namespace {

// Guards both hook slots below. The setters write under it, and each reader copies the hook under
// it and calls the copy after the lock is released, so a hook that runs long or calls a setter
// again does not block on this non-recursive mutex.
std::mutex g_HookLock;
// Empty until SetRightsCheck is called; while empty, CheckRights answers false.
std::function<bool(QWidget*)> g_RightsCheck;
// Called with camera id, record flag and alarm flag. While empty, OnApplySchedules pushes nothing
// and does not hurry the engine's schedule check either.
std::function<void(int, bool, bool)> g_SchedulePush;

}  // namespace

namespace live {

// Compares the whole text of the status field, so "0" matches only a status that is exactly "0".
bool IsStatus(const CameraRecord& c, const char* status) {
    return std::string(c.status) == status;
}

// Only cameraid is set before the store call fills the rest. If that call fails, the profile stays
// zeroed apart from the id. Stream mode "0" picks the record profile and any other text picks the
// live one.
ProfileRecord CellProfile(const CameraRecord& camera) {
    ProfileRecord profile{};
    profile.cameraid = camera.id;
    if (std::string(camera.streammode) != "0") {
        LiveStore().DbGetLiveProfile(&profile);
    } else {
        LiveStore().DbGetRecordProfile(&profile);
    }
    return profile;
}

// The cell's aspect mode changes only when the store lookup returns 0; otherwise the cell keeps
// the mode it had.
void ApplyViewType(CLiveCellDlg* cell, int cameraId) {
    int viewType = -1;
    if (LiveStore().DbGetDeviceViewType(cameraId, &viewType) == 0) {
        cell->VideoWnd()->m_nAspectMode = viewType;
    }
}

}  // namespace live

// Builds the tree and the PTZ group box. The worker is created last but not started: InitPage
// starts it.
CLiveDlg::CLiveDlg(QWidget* parent) : CLivePageBase(parent) {
    // paintEvent fills the whole rect itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pTree = new CDragTreeCtrl(this);
    m_pTree->setProperty("ctrlId", 1033u);
    m_pTree->setHeaderHidden(true);
    m_pTree->SetDropReceiver(this);
    m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pTree->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(229,237,240); }"));
    // Only the item is passed on; the column that was double-clicked does not matter.
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnDblclkTreeCamera(item); });
    connect(m_pTree, &QWidget::customContextMenuRequested, this, &CLiveDlg::OnTreeMenu);
    m_pPtzFrame = new QGroupBox(this);
    m_pPtzFrame->setProperty("ctrlId", 1058u);
    m_pPtzPanel = new CPtzPanelDlg(m_pPtzFrame);
    // The PTZ panel fills its group box with zero margins.
    auto* ptzLayout = new QVBoxLayout(m_pPtzFrame);
    ptzLayout->setContentsMargins(0, 0, 0, 0);
    ptzLayout->addWidget(m_pPtzPanel);
    m_pWorker = std::make_unique<live::CLiveWorker>(this);
}

// The worker is stopped first, so no worker message reaches a deleted cell. A cell can sit in both
// lists: cells found only in m_CameraCells are deleted in the first loop and every grid cell in
// the second, so no cell is deleted twice.
CLiveDlg::~CLiveDlg() {
    ShutdownPage();
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    for (CLiveCellDlg* c : m_CameraCells) {
        if (std::find(m_GridCells.begin(), m_GridCells.end(), c) == m_GridCells.end()) {
            delete c;
        }
    }
    m_CameraCells.clear();
    for (CLiveCellDlg* c : m_GridCells) {
        delete c;
    }
    m_GridCells.clear();
    m_pSelectedCell = nullptr;
}

// Static: the hook is shared by every page and replaces any earlier one.
void CLiveDlg::SetRightsCheck(std::function<bool(QWidget*)> check) {
    std::lock_guard<std::mutex> lock(g_HookLock);
    g_RightsCheck = std::move(check);
}

void CLiveDlg::SetSchedulePush(std::function<void(int, bool, bool)> push) {
    std::lock_guard<std::mutex> lock(g_HookLock);
    g_SchedulePush = std::move(push);
}

// The hook is copied under the lock and called outside it.
bool CLiveDlg::CheckRights() {
    std::function<bool(QWidget*)> check;
    {
        std::lock_guard<std::mutex> lock(g_HookLock);
        check = g_RightsCheck;
    }
    return check ? check(this) : false;  // without a rights check nothing administrative runs
}

void CLiveDlg::InitPage() {
    // When the accelerated-output probe fails (non-zero result), accelerated output is turned off
    // for this run and show type 1 is stored.
    if (g_bD3DOutput && IsD3DEnable(this) != 0) {
        g_bD3DOutput = false;
        LiveStore().DbSetParamInt(kParamShowType, 1);
    }
    // Defaults when the store has no value: 4 cells in mode 0.
    int viewNum = 4, viewMode = 0;
    LiveStore().DbGetParamInt(kParamViewNum, &viewNum, 4);
    LiveStore().DbGetParamInt(kParamViewMode, &viewMode, 0);
    m_nViewNum = viewNum;
    m_nViewMode = viewMode;
    // The tree and the grid exist before the worker starts, and the first-load flag is set before
    // Start, so the thread finds both on its first pass.
    BuildDeviceTree();
    ResetEnlarged();
    RebuildGrid();
    m_bPlayAll = false;
    m_pWorker->SetFirstLoad(true);
    m_pWorker->Start();
    // Neither the display nor the session may sleep while cameras are watched.
    m_KeepAwake.Refresh();
    // Created only once, so a second InitPage adds no second timer; it fires every 50 000 ms.
    if (m_nKeepAwakeTimer == 0) {
        m_nKeepAwakeTimer = startTimer(50000);
    }
}

void CLiveDlg::timerEvent(QTimerEvent* event) {
    // Only the keep-awake timer is handled here; every other timer goes to the base class.
    if (event->timerId() == m_nKeepAwakeTimer) {
        m_KeepAwake.Refresh();
        return;
    }
    CLivePageBase::timerEvent(event);
}

void CLiveDlg::ShutdownPage() {
    // The worker stops before the cell positions are saved. The retry counters are cleared, so the
    // next InitPage begins with none.
    m_pWorker->Stop();
    // Their streams end with them.
    live::CloseAlarmPopups();
    SaveCellPosition();
    m_pWorker->Retry().ClearRetryCounters();
    m_KeepAwake.Release();
}

// Only stores the count and mode; no cell moves here.
void CLiveDlg::SetLayout(int count, int mode) {
    m_nViewNum = count;
    m_nViewMode = mode;
}

void CLiveDlg::StopRunning() {
    m_pWorker->RequestStop();
}

// These members forward straight to the worker object.
live::CRetryCounters& CLiveDlg::Retry() {
    return m_pWorker->Retry();
}

int CLiveDlg::CheckOpenMain() const {
    return m_pWorker->CheckOpenMain();
}

int CLiveDlg::PassCount() const {
    return m_pWorker->PassCount();
}

int CLiveDlg::PollTurns() const {
    return m_pWorker->PollTurns();
}

int CLiveDlg::StorageChecks() const {
    return m_pWorker->StorageChecks();
}

void CLiveDlg::SetTurnMs(int ms) {
    m_pWorker->SetTurnMs(ms);
}

QString CLiveDlg::BuildStreamUrl(const CameraRecord& camera, const ProfileRecord& profile, int size) {
    return live::CLiveWorker::BuildStreamUrl(camera, profile, size);
}

// The snapshot is built under the page lock and handed to the worker after the lock is released.
void CLiveDlg::PublishCells() {
    live::CellSnapshot snapshot;
    {
        std::lock_guard<std::recursive_mutex> lock(m_PageLock);
        for (const CLiveCellDlg* c : m_GridCells) {
            // Grid cameras are listed in grid order, including ids of empty cells.
            snapshot.gridCameras.push_back(c->CameraId());
            snapshot.anyTour = snapshot.anyTour || c->IsTourActive();
        }
        // Recording cells of both lists are collected, and the RecordsByHand check keeps a camera
        // that is in both lists from being added twice.
        for (const auto* cells : {&m_GridCells, &m_CameraCells}) {
            for (const CLiveCellDlg* c : *cells) {
                if (c->IsRecording() && !snapshot.RecordsByHand(c->CameraId())) {
                    snapshot.manualRecording.push_back(c->CameraId());
                }
            }
        }
        // A touring cell reports the camera its tour shows now, not its own bound id.
        if (m_pSelectedCell != nullptr) {
            snapshot.selectedCamera = m_pSelectedCell->IsTourActive() ? m_pSelectedCell->GetTourCameraId()
                                                                      : m_pSelectedCell->CameraId();
        }
    }
    m_pWorker->PublishCells(std::move(snapshot));
}

void CLiveDlg::OnDeactivated() {
    if (!m_bSheetReady) {
        return;
    }
    // Nothing on this page is seen behind Playback and Map: the cells stop decoding and sound
    // (the streams stay open and recordings go on); activation restarts them.
    m_bActive = false;
    // Only running cells are stopped and repainted.
    for (CLiveCellDlg* c : GridCells()) {
        if (!c->IsStopped()) {
            c->StopVideo();
            c->update();
        }
    }
}

void CLiveDlg::OnActivated() {
    if (!m_bSheetReady) {
        return;
    }
    // Returning to Live resets the playback audio flag.
    g_bPlaybackAudio = 0;
    m_bActive = true;
    for (CLiveCellDlg* c : GridCells()) {
        // Restarts stopped cells that hold a camera or a tour. While a cell is enlarged, only the
        // selected one restarts, so the hidden cells stay stopped.
        if (c->IsStopped() && (c->CameraId() > 0 || c->IsTourActive()) &&
            (!m_bEnlarged || c == m_pSelectedCell)) {
            c->StartVideo();
        }
    }
}

void CLiveDlg::ApplyLanguage() {
    for (CLiveCellDlg* c : GridCells()) {
        c->update();
    }
    m_pPtzPanel->LoadTexts();
    RelabelLiveTreeGroups(m_pTree);
}

// ---------------------------------------------------------------------------------------------
// Messages from the tree and the connection thread

void CLiveDlg::customEvent(QEvent* event) {
    // Negative means no UWM message, and the event goes to the base class. UI-poll messages get
    // the first chance at the rest.
    const int message = UwmMessageOf(event);
    if (message < 0) {
        CLivePageBase::customEvent(event);
        return;
    }
    const auto* e = static_cast<UwmEvent*>(event);
    if (HandleUiPollMessage(message, e->LParam())) {
        return;
    }
    switch (message) {
        case UWM_TREE_DROP: {
            // WParam carries the tree item and LParam a pointer to the drop point; a null point
            // drops the message.
            const auto* point = reinterpret_cast<const QPoint*>(e->LParam());
            if (point != nullptr) {
                OnTreeDrop(reinterpret_cast<QTreeWidgetItem*>(e->WParam()), *point);
            }
            break;
        }
        case UWM_LIVE_FIRST_LOAD:
            OnFirstLoad();
            break;
        case UWM_REMOVE_CAMERA:
            OnRemoveCamera(static_cast<int>(e->LParam()));
            break;
        case UWM_APPLY_SCHEDULES:
            OnApplySchedules(static_cast<int>(e->LParam()));
            break;
        case UWM_AUDIO_ICON:
            OnAudioIcon(static_cast<int>(e->LParam()));
            break;
        case UWM_CAMERA_STATUS:
            // Here WParam is the status and LParam the camera id, the reverse of the order
            // OnCameraStatus declares.
            OnCameraStatus(static_cast<int>(e->WParam()), static_cast<int>(e->LParam()));
            break;
        case UWM_CELLS_RECONNECTING:
            OnCellsReconnecting(static_cast<int>(e->LParam()), e->WParam() != 0);
            break;
        case UWM_CELLS_START_CAMERA:
            OnCellsStartCamera(static_cast<int>(e->LParam()), e->WParam() != 0);
            break;
        case UWM_CELLS_DISCONNECTED:
            OnCellsDisconnected(static_cast<int>(e->LParam()));
            break;
        case UWM_CAMERA_LOST:
        case UWM_CAMERA_BACK:
            // Lost and back share one handler; WParam carries the failure code, which matters only
            // when the camera is lost.
            OnConnectionEpisode(static_cast<int>(e->LParam()), message == UWM_CAMERA_LOST,
                                static_cast<int>(e->WParam()));
            break;
        case UWM_SPACE_LOW:
        case UWM_SPACE_OK: {
            const bool low = message == UWM_SPACE_LOW;
            // The warning stays flagged while writes are failing, even when the space is reported
            // as fine.
            emit SpaceWarning(m_SpaceNotice.OnCheck(low, static_cast<int>(e->WParam()),
                                                    static_cast<int>(e->LParam()), RecordDrive()),
                              low || m_SpaceNotice.WriteFailing());
            break;
        }
        case UWM_RECORD_WRITE_FAILED: {
            const live::hk::WriteFailureState state = live::hk::LastWriteFailure();
            // Reads the last write-failure state stored by the housekeeping code; an empty text
            // clears the warning flag.
            const QString text = m_SpaceNotice.OnWriteFailure(
                state.Failing(), QString::fromStdString(state.folder), state.error);
            emit SpaceWarning(text, !text.isEmpty());
            break;
        }
        default:
            break;
    }
}

// Two passes over the enabled cameras (status "0" is skipped in both). Pass 0 loads cameras with a
// stored view index above 0, and pass 1 loads the rest. Example: A with viewindex 3 and B with 0
// load as A in pass 0, then B in pass 1. The grid is rebuilt even when the camera query fails.
void CLiveDlg::OnFirstLoad() {
    std::vector<CameraRecord> cams;
    if (LiveStore().DbGetCameras(1, &cams) == 0) {
        for (int pass = 0; pass < 2; ++pass) {
            for (const CameraRecord& c : cams) {
                if (IsStatus(c, "0") || (pass == 0) != (c.viewindex > 0)) {
                    continue;
                }
                LoadEngineCamera(c);
            }
        }
    }
    RebuildGrid();
}

void CLiveDlg::OnCameraStatus(int status, int cameraId) {
    CameraRecord row{};
    // Unknown and disabled cameras are ignored.
    if (LiveStore().DbGetCameraById(cameraId, &row) != 0 || IsStatus(row, "0")) {
        return;
    }
    LiveStore().DbSetCameraStatus(cameraId, status);
    // Kind 4 refreshes the camera's tree item for the new status.
    UpdateCameraItem(4, cameraId);
    emit CameraStatusChanged(cameraId, status);
}

// A camera without a device row is not logged. The log detail is the device name, then a space and
// the failure text, but only for a loss with a non-empty text.
void CLiveDlg::OnConnectionEpisode(int cameraId, bool lost, int failure) {
    DeviceRecord device{};
    if (LiveStore().DbGetDeviceByCameraId(cameraId, &device) != 0) {
        return;
    }
    QString detail = QString::fromUtf8(device.name);
    const QString why = lost ? live::OpenFailureText(failure) : QString();
    if (!why.isEmpty()) {
        detail += QLatin1Char(' ') + why;
    }
    GetLogWriter().WriteLog(kLogTypeEvent, lost ? kLogEventConnectionLost : kLogEventConnectionBack,
                            kLogObjectCamera, detail.toUtf8().constData(), nullptr);
}

// Unknown cameras are skipped; the record and alarm flags come from the camera row.
void CLiveDlg::OnApplySchedules(int cameraId) {
    CameraRecord row{};
    if (LiveStore().DbGetCameraById(cameraId, &row) != 0) {
        return;
    }
    std::function<void(int, bool, bool)> push;
    {
        std::lock_guard<std::mutex> lock(g_HookLock);
        push = g_SchedulePush;
    }
    if (push) {
        push(cameraId, row.recordenable != 0, row.alarmenable != 0);
        // Pushed after a (re)open: recording goes on now, not after the engine's start delay, so a
        // source that is back for a few seconds only is recorded too.
        eng::CheckSchedulesSoon(eng::GetIpCamera(cameraId));
    }
}

// Every grid cell of the camera stops for the reconnect. The connecting state is shown only when
// the source is reachable.
void CLiveDlg::OnCellsReconnecting(int cameraId, bool reachable) {
    for (CLiveCellDlg* c : GridCells()) {
        if (c->CameraId() == cameraId) {
            c->StopForReconnect();
            if (reachable) {
                c->VideoWnd()->SetState(CVideoWnd::kStateConnecting);
            }
        }
    }
}

void CLiveDlg::OnCellsStartCamera(int cameraId, bool audio) {
    // The engine camera is looked up once and passed to every bound cell.
    CIpCamera* cam = eng::GetIpCamera(cameraId);
    bool soundOn = false;
    for (CLiveCellDlg* c : GridCells()) {
        // Touring cells are restarted through a posted message, so they start after this handler
        // returns.
        if (c->IsTourActive() && !c->IsStopped() && c->GetTourCameraId() == cameraId) {
            // A tour listening on this camera picks the fresh stream up.
            PostUwm(c, UWM_CELL_START_VIDEO);
        }
        if (c->CameraId() == cameraId) {
            // Behind another page the cell stays stopped; activation starts it.
            if (m_bActive) {
                CVideoWnd* wnd = c->VideoWnd();
                if (wnd->IsReconnecting() && wnd->State() == CVideoWnd::kStateDisconnect) {
                    wnd->SetState(CVideoWnd::kStateConnecting);  // "ReConnecting..." until a picture
                }
                c->StartVideo();
                c->OnStreamOpened(cam);
            }
            // The reopen ended the manual recording the cell still shows: it goes on in a new file.
            c->ResumeManualRecord();
            if (audio) {
                // Turning sound on for one camera clears the global mute-all flag.
                g_bMuteAll = false;
                c->SoundOn();
                soundOn = true;
            }
        }
    }
    // The audio icons are refreshed once, after every cell has turned its sound on.
    if (soundOn) {
        OnAudioIcon(cameraId);
    }
}

void CLiveDlg::OnCellsDisconnected(int cameraId) {
    for (CLiveCellDlg* c : GridCells()) {
        if (c->CameraId() == cameraId) {
            // Every grid cell bound to the camera shows the disconnected state.
            c->VideoWnd()->ShowDisconnected();
        }
    }
}

// Refreshes the audio icon of every grid cell bound to the camera.
void CLiveDlg::OnAudioIcon(int cameraId) {
    for (CLiveCellDlg* c : GridCells()) {
        if (c->CameraId() == cameraId) {
            c->ToolBar()->RefreshAudioIcon();
            c->update();
        }
    }
}
