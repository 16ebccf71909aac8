/*
 * Binds an engine camera to a cell's video window and drives that window: live start and stop,
 * hand recording and snapshots, tours, motion alarms and the right-click menu. A cell's state
 * lives in atomic flags (bound, stopped, unbound, touring, recording, muted) plus the camera and
 * tour-camera ids, and changes to the camera id, the touring flag or the recording flag are
 * republished to the owning page through PublishCells. Tours and the red alarm frame run on this
 * widget's own timers, dispatched by timer id in timerEvent. The alarm sound source and the
 * alarm-frame and tour-tick lengths are process-wide and shared by every cell. A tour is set up in
 * order: SetTourRound, SetTourActive(true), then StartTour.
 */
#include "live/LiveCellDlg.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <cstring>
#include <ctime>
#include <mutex>

#include "Viewcore.h"
#include "core/db/ParamKeys.h"
#include "core/lang/Language.h"
#include "core/messages/Messages.h"
#include "live/EngineLink.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/LiveText.h"
#include "live/VideoWnd.h"
#include "live/audio/AlarmSound.h"
#include "live/toolbar/LiveToolBar.h"
#include "live/tour/PollingDlg.h"
#include "live/worker/EngineCameras.h"
#include "live/worker/LiveStore.h"
#include "users/log/LogWriter.h"

using namespace live;

namespace {

// Guards g_AlarmSound, which SetAlarmSoundSource replaces and OnAlarm calls, so a swap never races
// a lookup.
std::mutex g_SourceLock;
// One source for every cell; while it is empty, OnAlarm looks up no sound and plays none.
CLiveCellDlg::AlarmSoundSource g_AlarmSound;
// Read only when an alarm timer is started, so a new value affects frames started afterwards, not
// a frame already showing.
std::atomic<int> g_nAlarmFrameMs{5000};
// Read only in StartTour, so a running tour keeps its old tick until it is started again.
std::atomic<int> g_nTourTickMs{1000};

// Milliseconds a left press must be held, measured by event time stamps, before it counts as a
// drag.
constexpr int kDragDelayMs = 120;

// Each id is stored as the data of its menu action; contextMenuEvent switches on that data, so ids
// must stay unique.
enum MenuCommand {
    kCmdFullScreen = 32774,
    kCmdExitFullScreen = 32775,
    kCmdPlay = 32776,
    kCmdStop = 32777,
    kCmdAspect169 = 32791,
    kCmdAspect43 = 32792,
    kCmdAspectResize = 32793,
    kCmdAspect916 = 32912,
    kCmdAspect34 = 32913,
    kCmdRemove = 32843,
    kCmdMute = 32858,
    kCmdMuteAll = 32859,
    kCmdMuteOther = 32860,
    kCmdCarousel = 32861,
    kCmdRemoveAll = 32893,
};

// The camera's folder as the engine writes it: its own sanitiser and folder names, so the
// folder opened is the folder written.
QString CameraFolder(const QString& root, const QString& name, int id) {
    return QString::fromStdString(CameraFolderPath(root.toStdString(), name.toStdString(), id));
}

}  // namespace

// The paint event fills the whole rect, hence the opaque-paint attribute; click focus lets
// keyPressEvent see Return and Escape after a click.
CLiveCellDlg::CLiveCellDlg(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    m_pVideoWnd = new CVideoWnd(this);
    m_pVideoWnd->setProperty("ctrlId", 1020u);
    m_pVideoWnd->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_pToolBar = new CLiveToolBar(this);
    m_pToolBar->SetOwnerCell(this);
    Relayout();
}

CLiveCellDlg::~CLiveCellDlg() {
    // The page may be going away with its cells: nothing is reported to it any more.
    m_pOwner = nullptr;
    // A touring window listens on cameras that other cells own; it leaves them first.
    StopTour();
    // StopTour never clears the touring flag itself, so the destructor does it.
    m_bTourActive = false;
    // Stops the live window unless the cell is already unbound.
    StopCell();
}

void CLiveCellDlg::SetAlarmSoundSource(AlarmSoundSource source) {
    std::lock_guard<std::mutex> lock(g_SourceLock);
    g_AlarmSound = std::move(source);
}

void CLiveCellDlg::SetAlarmFrameMs(int ms) {
    g_nAlarmFrameMs = ms;
}

void CLiveCellDlg::SetTourTickMs(int ms) {
    g_nTourTickMs = ms;
}

// Returns 0 on success and -1 on any failure; the URL, label and address are stored even when it
// fails. A missing engine camera is registered from its database row only when addIfMissing is
// set. On success the cell is bound but still stopped, so StartVideo is needed to show video.
int CLiveCellDlg::BindCamera(const QString& url, int cameraId, const QString& label, const QString& address,
                             const QString& deviceName, int streamMode, bool callbacksSet,
                             bool addIfMissing) {
    m_strUrl = url;
    m_strLabel = label;
    m_strIp = address;
    // Cleared without republishing; the caller sets the id through SetCameraId, which does
    // publish.
    m_nCameraId = 0;
    m_bUnbound = false;
    m_nStreamMode = streamMode;
    if (label.isEmpty() && address.isEmpty()) {
        return -1;
    }
    CIpCamera* cam = eng::GetIpCamera(cameraId);
    bool p2p = false;
    if (cam == nullptr && addIfMissing) {
        // Zero-initialised, so when the lookup fails the row is empty except for the id and ip
        // written below.
        CameraRecord row{};
        LiveStore().DbGetCameraById(cameraId, &row);
        row.id = cameraId;
        // The address is capped at 255 bytes, and snprintf further truncates to the ip buffer and
        // always NUL-terminates.
        std::snprintf(row.ip, sizeof row.ip, "%s", address.toUtf8().left(255).constData());
        cam = RegisterEngineCamera(row, deviceName.toStdString());
        if (cam == nullptr) {
            return -1;
        }
    }
    if (cam != nullptr) {
        p2p = eng::IsP2P(cam);
    }
    // Only P2P cameras may bind with an empty URL; with no engine camera, p2p stays false and an
    // empty URL fails.
    if (url.isEmpty() && !p2p) {
        return -1;
    }
    const QByteArray tag = url.toUtf8().left(255);
    if (m_pVideoWnd->StartLive(tag.constData(), cam, callbacksSet) != 0) {
        return -1;
    }
    // Bound but not playing: StartVideo clears this flag.
    m_bStopped = true;
    m_bBound = true;
    m_strTitle = deviceName;
    TranslateWindow(this, QStringLiteral("LIVECELL"));
    update();
    return 0;
}

// Keeps the cell's id and the slot table's id equal, then tells the page.
void CLiveCellDlg::SetCameraId(int id) {
    m_nCameraId = id;
    m_Slots.m_nCameraId = id;
    if (m_pOwner != nullptr) {
        m_pOwner->PublishCells();
    }
}

void CLiveCellDlg::SetTourActive(bool on) {
    m_bTourActive = on;
    update();
    if (m_pOwner != nullptr) {
        m_pOwner->PublishCells();
    }
}

// In a tour the viewer is attached to the current tour camera before a stream is selected; with no
// tour camera it returns early and m_bStopped stays as it was.
void CLiveCellDlg::StartVideo() {
    if (m_bTourActive) {
        if (m_nTourCamera <= 0) {
            return;  // a stopped tour starts again with StartTour
        }
        m_pVideoWnd->AttachViewer(eng::GetIpCamera(m_nTourCamera));
    }
    m_pVideoWnd->SelectStream(m_nStreamMode, m_bTourActive);
    m_bStopped = false;
}

// The reverse of StartVideo: the stream is stopped first, and only a touring cell detaches its
// viewer.
void CLiveCellDlg::StopVideo() {
    m_pVideoWnd->StopLiveVideo(m_nStreamMode, m_bTourActive);
    m_bStopped = true;
    if (m_bTourActive) {
        m_pVideoWnd->DetachViewer();
    }
}

// Unlike StopVideo, the viewer stays attached; only the stream is stopped for reopening.
void CLiveCellDlg::StopForReconnect() {
    m_pVideoWnd->StopForReconnect(m_nStreamMode);
    m_bStopped = true;
}

// m_bUnbound keeps StopLive from running twice. The repaint is queued, so it runs from the event
// loop after this returns.
void CLiveCellDlg::StopCell() {
    if (!m_bUnbound) {
        m_pVideoWnd->StopLive();
    }
    m_bUnbound = true;
    m_bBound = false;
    m_Slots.m_nSlotIndex = -1;
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

// After this the cell shows from's camera, is always left stopped, and is unbound whenever camera
// is null or StartLive fails.
void CLiveCellDlg::TakeOverCamera(const CLiveCellDlg& from, CIpCamera* camera) {
    // Release the old camera first: a window left registered would still receive its frames.
    if (!m_bUnbound) {
        m_pVideoWnd->StopLive();
    }
    m_strUrl = from.m_strUrl;
    m_strLabel = from.m_strLabel;
    m_strIp = from.m_strIp;
    m_nStreamMode = from.m_nStreamMode.load();
    SetCameraId(from.CameraId());
    // Captured before ClearSlots, so the cell ends up occupying only its own view index in every
    // layout.
    const int own = m_Slots.m_nViewIndex;
    m_Slots.ClearSlots();
    m_Slots.SetSlotAll(own, true);
    // Reads the title through CellCameraId, which now yields the new id unless the cell is
    // touring.
    m_strTitle = DeviceName();
    const QByteArray tag = m_strUrl.toUtf8().left(255);
    const bool live = camera != nullptr && m_pVideoWnd->StartLive(tag.constData(), camera, false) == 0;
    m_bUnbound = !live;
    m_bBound = live;
    m_bStopped = true;
    ResetRecordState();
    update();
}

void CLiveCellDlg::ClearCell() {
    // The id is read before StopCell and SetCameraId(0) clear it; with id 0 nothing is written and
    // the page is not told.
    const int id = m_nCameraId;
    if (id > 0) {
        LiveStore().DbSetCameraViewIndex(id, 0);
        if (m_pOwner != nullptr) {
            m_pOwner->CameraLeftGrid(id);
        }
    }
    StopCell();
    SetCameraId(0);
    m_bStopped = true;
    m_strTitle.clear();
    ResetRecordState();
    update();
}

// ---------------------------------------------------------------------------------------------
// Tours

void CLiveCellDlg::StartTour() {
    // Restarts the sequence on its current round and binds its first camera, if any. The timer is
    // restarted and the page is told the tour camera changed.
    m_Tour.Start(m_Tour.Round());
    const int id = m_Tour.CameraId();
    m_nTourCamera = id;
    CameraRecord row{};
    // Binding happens only for a positive id with a readable row; otherwise StartVideo below
    // returns at once because m_nTourCamera is not positive.
    if (id > 0 && LiveStore().DbGetCameraById(id, &row) == 0) {
        DeviceRecord device{};
        LiveStore().DbGetDeviceByCameraId(id, &device);
        // The placeholder URL and the label (id 7 gives "Device7") are non-empty so BindCamera's
        // checks pass; a non-numeric streammode parses as 0, and the camera is registered unless
        // its status is "0".
        BindCamera(QStringLiteral("rtsp://"), id, QStringLiteral("Device%1").arg(id), QString(),
                   QString::fromUtf8(device.name).left(63), std::atoi(row.streammode), true,
                   std::strcmp(row.status, "0") != 0);
    }
    StartVideo();
    if (m_pVideoWnd->Camera() != nullptr) {
        m_pVideoWnd->SetState(CVideoWnd::kStateConnecting);
    }
    // Killed first so a restart never leaves two tour timers; timerEvent only recognises the
    // latest id.
    if (m_nTourTimer != 0) {
        killTimer(m_nTourTimer);
    }
    m_nTourTimer = startTimer(g_nTourTickMs);
    TourCameraChanged();
    update();
}

void CLiveCellDlg::TourCameraChanged() {
    if (m_pOwner != nullptr) {
        m_pOwner->CellCameraChanged(this);
    }
}

// A no-op when not touring. The window's callback is removed from every camera of the round,
// whichever one is showing.
void CLiveCellDlg::StopTour() {
    if (!m_bTourActive) {
        return;
    }
    if (m_nTourTimer != 0) {
        killTimer(m_nTourTimer);
        m_nTourTimer = 0;
    }
    const RoundRecord& round = m_Tour.Round();
    for (int i = 0; i < kTourMaxEntries; ++i) {
        if (round.camera[i] > 0) {
            eng::RemoveCallback(eng::GetIpCamera(round.camera[i]), m_pVideoWnd);
        }
    }
    m_strTitle.clear();
    // m_bTourActive is still true here, so StopVideo also detaches the viewer.
    StopVideo();
    m_pVideoWnd->ReleaseViewer();
    m_nTourCamera = 0;
    TourCameraChanged();
    ClearAlarmFrame();
    update();
}

// Disables the stored round so it does not resume, then leaves the cell empty and untoured.
void CLiveCellDlg::EndTour() {
    LiveStore().DbSetRoundEnable(m_Tour.Round().id, 0);
    StopTour();
    m_bTourActive = false;
    m_bBound = false;
    ClearCell();
}

// Works on a copy of the round and writes it back; the database is updated only for a stored row
// (id above 0).
void CLiveCellDlg::SetTourPosition(int viewnum, int viewindex) {
    RoundRecord round = m_Tour.Round();
    round.viewnum = viewnum;
    round.viewindex = viewindex;
    m_Tour.SetRound(round);
    if (round.id > 0) {
        LiveStore().DbSetRoundPosition(round.id, viewnum, viewindex);
    }
}

// Needs an owner and rights; a grid position with no stored round opens the setup with id 0, and
// the row is applied only when the dialog returns OK.
void CLiveCellDlg::OpenTourSetup() {
    if (m_pOwner == nullptr || !m_pOwner->CheckRights()) {
        return;
    }
    const int viewnum = m_pOwner->ViewNum();
    const int viewindex = m_Slots.m_nViewIndex;
    RoundRecord row{};
    const int id = LiveStore().DbGetRound(viewnum, viewindex, &row) == 0 ? row.id : 0;
    CPollingDlg dlg(this);
    dlg.SetRoundId(id);
    dlg.SetViewIndex(viewindex);
    dlg.SetViewNum(viewnum);
    if (dlg.exec() == QDialog::Accepted) {
        ApplyTourRow(viewnum, viewindex);
    }
}

// An enabled row replaces whatever the cell showed. StopTour runs before SetTourRound so callbacks
// are removed from the old round's cameras, not the new one's. Any other outcome stops the tour
// and leaves the cell unbound.
void CLiveCellDlg::ApplyTourRow(int viewnum, int viewindex) {
    RoundRecord row{};
    const bool found = LiveStore().DbGetRound(viewnum, viewindex, &row) == 0;
    if (found && row.id > 0 && row.enable != 0) {
        if (m_nCameraId > 0) {
            ClearCell();
        }
        StopTour();
        SetTourRound(row);
        SetTourActive(true);
        StartTour();
        return;
    }
    StopTour();
    m_bTourActive = false;
    m_bBound = false;
    update();
}

void CLiveCellDlg::OnTourTick() {
    // A stopped tour (menu Stop, or a cell marked stopped) holds its camera; ticks resume after
    // StartTour.
    if (m_bStopped || !m_bTourActive) {
        return;
    }
    // A camera counts as existing if the engine knows it or its row is readable; readable looks
    // only at the database.
    auto exists = [](int id) {
        CameraRecord row{};
        return eng::GetIpCamera(id) != nullptr || LiveStore().DbGetCameraById(id, &row) == 0;
    };
    auto readable = [](int id) {
        CameraRecord row{};
        return LiveStore().DbGetCameraById(id, &row) == 0;
    };
    // Taken before Tick and StopVideo, so the page can refresh other cells that still show the
    // camera being left.
    CIpCamera* before = m_pVideoWnd->Camera();
    const TourStep step = m_Tour.Tick(exists, readable);
    switch (step.kind) {
        case TourStep::kStay:
            return;
        case TourStep::kEnd:
            LiveTrace("Tour %d: none of its cameras is left; disabled.", m_Tour.Round().id);
            EndTour();
            return;
        // Reloads the round from the database, so edits to a stored row reach a running tour; a
        // failed read keeps the old round.
        case TourStep::kSkip: {
            RoundRecord row{};
            if (LiveStore().DbGetRoundById(m_Tour.Round().id, &row) == 0) {
                m_Tour.SetRound(row);
            }
            return;
        }
        case TourStep::kSwitch:
            break;
    }
    // Switching order: stop, move the tour camera, notify, clear the alarm frame of the old
    // camera, retitle, then start on the new camera.
    StopVideo();
    m_nTourCamera = step.cameraId;
    TourCameraChanged();
    if (m_pOwner != nullptr && before != nullptr) {
        m_pOwner->RefreshCellsOfCamera(before);
    }
    ClearAlarmFrame();
    DeviceRecord device{};
    LiveStore().DbGetDeviceByCameraId(step.cameraId, &device);
    m_strTitle = QString::fromUtf8(device.name).left(63);
    update();
    StartVideo();
}

// Kills any running alarm timer so a stale timeout cannot fire later, then drops the red frame.
void CLiveCellDlg::ClearAlarmFrame() {
    if (m_nAlarmTimer != 0) {
        killTimer(m_nAlarmTimer);
        m_nAlarmTimer = 0;
    }
    m_bAlarmFrame = false;
}

// Clears only the cell's recording and zoom flags and the toolbar state; nothing is sent to the
// video window.
void CLiveCellDlg::ResetRecordState() {
    m_bRecording = false;
    m_bZoomEnabled = false;
    m_pToolBar->ResetState();
}

// Empty when the camera has no device row, because the record is zero-initialised; names are cut
// to 63 characters.
QString CLiveCellDlg::DeviceName() const {
    DeviceRecord device{};
    LiveStore().DbGetDeviceByCameraId(CellCameraId(), &device);
    return QString::fromUtf8(device.name).left(63);
}

// A touring cell with a window camera reports the engine camera's id; every other case uses
// m_nCameraId.
int CLiveCellDlg::CellCameraId() const {
    CIpCamera* cam = m_pVideoWnd->Camera();
    return m_bTourActive && cam != nullptr ? eng::CameraId(cam) : m_nCameraId.load();
}

int CLiveCellDlg::StartRecordFile(QString* root) {
    // Reopening the main stream needs the URL with credentials, as the connection pass builds it.
    QString url;
    CameraRecord cam{};
    // With no readable row the URL stays empty and is still passed on.
    if (LiveStore().DbGetCameraById(CellCameraId(), &cam) == 0) {
        ProfileRecord profile{};
        profile.cameraid = cam.id;
        LiveStore().DbGetRecordProfile(&profile);
        url = CLiveDlg::BuildStreamUrl(cam, profile);
    }
    return m_pVideoWnd->StartRecord(url, 1, root);
}

void CLiveCellDlg::ResumeManualRecord() {
    CIpCamera* cam = m_pVideoWnd->Camera();
    // Resumes only a cell still flagged recording that has a camera whose SaveAviType has bit 0
    // clear.
    if (m_bRecording && cam != nullptr && (eng::SaveAviType(cam) & 1) == 0) {
        StartRecordFile();
    }
}

int CLiveCellDlg::StartManualRecord() {
    QString root;
    // m_bRecording is set only after the file started; on failure the engine's code is returned
    // unchanged.
    const int result = StartRecordFile(&root);
    if (result != 0) {
        return result;
    }
    m_bRecording = true;
    if (m_pOwner != nullptr) {
        m_pOwner->PublishCells();  // a camera recorded by hand is reopened on every pass
    }
    // The open folder, today's folder under the camera's folder, is set only outside full screen.
    if (!g_bFullScreen) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // The POSIX re-entrant form, which does not share a static tm with other threads.
        localtime_r(&now, &local);
        SetOpenFolder(QString::fromStdString(
            RecordDayFolderPath(CameraFolder(root, DeviceName(), CellCameraId()).toStdString(), local)));
    }
    return 0;
}

int CLiveCellDlg::StopManualRecord() {
    // The flag is cleared and the page told whatever StopRecord returns.
    const int result = m_pVideoWnd->StopRecord(1);
    m_bRecording = false;
    if (m_pOwner != nullptr) {
        m_pOwner->PublishCells();
    }
    return result;
}

int CLiveCellDlg::TakeSnapshot() {
    QString root;
    const int result = m_pVideoWnd->Snapshot(1, 1, &root);
    if (result != 0) {
        return result;
    }
    if (!g_bFullScreen) {
        // The folder is the camera's manual-image folder under the snapshot root, set only outside
        // full screen.
        SetOpenFolder(CameraFolder(root, DeviceName(), CellCameraId()) + QLatin1Char('/') +
                      QLatin1String(kImageManualFolder));
    }
    return 0;
}

bool CLiveCellDlg::IsMainStreamFinished() {
    return m_pVideoWnd->IsMainStreamFinished();
}

// Audio is saved for the camera only when the cell has a camera id; SoundOff mirrors this.
void CLiveCellDlg::SoundOn() {
    m_bMuted = false;
    m_pVideoWnd->SetLiveAudio(true);
    m_pToolBar->ShowAudio(true);
    if (m_nCameraId > 0) {
        LiveStore().DbSetCameraAudio(m_nCameraId, 1);
    }
}

void CLiveCellDlg::SoundOff() {
    m_bMuted = true;
    m_pVideoWnd->SetLiveAudio(false);
    m_pToolBar->ShowAudio(false);
    if (m_nCameraId > 0) {
        LiveStore().DbSetCameraAudio(m_nCameraId, 0);
    }
}

void CLiveCellDlg::OnStreamOpened(CIpCamera* camera) {
    // A touring cell ignores the notice.
    if (!m_bTourActive) {
        m_pVideoWnd->OnStreamOpened(camera);
    }
}

// Example: a 320 by 240 cell gives the inner rect (1,1) 318 by 238, and with the title bar (1,17)
// 318 by 222.
QRect CLiveCellDlg::VideoRect(QSize cell, bool titleBar) {
    const QRect inner = QRect(QPoint(0, 0), cell).adjusted(1, 1, -1, -1);
    return titleBar ? inner.adjusted(0, kTitleHeight, 0, 0) : inner;
}

// Title bars are hidden by a global switch; the video window then fills everything inside the
// frame.
void CLiveCellDlg::Relayout() {
    m_pToolBar->move(1, 1);
    m_pToolBar->setVisible(!g_bHideCellTitleBars);
    m_pVideoWnd->setGeometry(VideoRect(size(), !g_bHideCellTitleBars));
    update();
}

void CLiveCellDlg::SelectMe() {
    if (m_pOwner != nullptr) {
        m_pOwner->SelectCell(this);
    }
}

// Returns 1 and stores the cell-local point in the wheel globals only when zoom is on, the cell is
// not touring and the point lies inside the cell; otherwise 0 and nothing changes.
int CLiveCellDlg::NoteWheelPoint(int screenX, int screenY) {
    if (m_bTourActive || !m_bZoomEnabled) {
        return 0;
    }
    const QPoint local = mapFromGlobal(QPoint(screenX, screenY));
    if (!rect().contains(local)) {
        return 0;
    }
    g_nLiveWheelX = local.x();
    g_nLiveWheelY = local.y();
    return 1;
}

void CLiveCellDlg::SetSlot(int gridSize, int position, bool on) {
    // Without an owner the layout index is computed for view mode 0.
    m_Slots.SetSlotAt(LayoutIndex(gridSize, m_pOwner != nullptr ? m_pOwner->ViewMode() : 0), position, on);
}

int CLiveCellDlg::FindSlot(int gridSize) const {
    return m_Slots.FindSlotAt(LayoutIndex(gridSize, m_pOwner != nullptr ? m_pOwner->ViewMode() : 0));
}

// Priority: alarm red, then touring green, then selected blue, then grey.
QColor CLiveCellDlg::FrameColour() const {
    if (m_bAlarmFrame) {
        return QColor(255, 0, 0);
    }
    if (m_bTourActive) {
        return QColor(0, 255, 0);
    }
    if (m_bSelected) {
        return QColor(0, 0, 255);
    }
    return QColor(0x50, 0x50, 0x50);
}

void CLiveCellDlg::customEvent(QEvent* event) {
    switch (UwmMessageOf(event)) {
        case UWM_CELL_START_VIDEO:
            StartVideo();
            break;
        case UWM_CELL_ALARM: {
            const auto* e = static_cast<UwmEvent*>(event);
            // The alarm event carries the engine camera pointer in WParam and the camera id in
            // LParam.
            OnAlarm(reinterpret_cast<CIpCamera*>(e->WParam()), static_cast<int>(e->LParam()));
            break;
        }
        default:
            QWidget::customEvent(event);
    }
}

// Repeated alarms while the frame shows only repaint: the timer and the log row come from the
// first alarm, so the frame lasts from that first alarm, not the latest.
void CLiveCellDlg::OnAlarm(CIpCamera* camera, int /*cameraId*/) {
    if (camera != nullptr) {
        eng::TakeMotion(camera);
    }
    bool enable = false;
    int soundType = 0;
    bool hasRow = false;
    {
        std::lock_guard<std::mutex> lock(g_SourceLock);
        if (g_AlarmSound) {
            // The lookup is by the cell's own camera id; without a row (false) no sound is played.
            hasRow = g_AlarmSound(m_nCameraId, &enable, &soundType);
        }
    }
    if (hasRow && enable) {
        PlayAlarmSound(soundType);
    }
    if (!m_bAlarmFrame) {
        m_nAlarmTimer = startTimer(g_nAlarmFrameMs);
        GetLogWriter().WriteLog(kLogTypeAlarm, kLogEventMotion, kLogObjectCamera,
                                DeviceName().toUtf8().constData(), nullptr);
    }
    m_bAlarmFrame = true;
    update();
    int onTop = 0;
    // Brings the main window forward only when the on-top parameter reads nonzero and that window
    // is not already active.
    LiveStore().DbGetParamInt(kParamOnTop, &onTop, 0);
    QWidget* top = m_pOwner != nullptr ? m_pOwner->MainWindow() : window();
    if (onTop != 0 && top != nullptr && !top->isActiveWindow()) {
        top->showMaximized();
        top->raise();
        top->activateWindow();
    }
}

void CLiveCellDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_nTourTimer) {
        OnTourTick();
        return;
    }
    if (event->timerId() == m_nAlarmTimer) {
        // Killed at its first firing, so the alarm timer acts once.
        killTimer(m_nAlarmTimer);
        m_nAlarmTimer = 0;
        m_bAlarmFrame = false;
        update();
        return;
    }
    QWidget::timerEvent(event);
}

void CLiveCellDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x1B, 0x1C, 0x20));
    if (!g_bHideCellTitleBars) {
        const QRect bar(1, 1, width() - 2, kTitleHeight);
        p.fillRect(bar, QColor(0x2A, 0x2C, 0x2E));
        // Text starts after the toolbar area: a 200-pixel cell leaves 39 pixels, and at 161 pixels
        // or less no title is drawn.
        const QRect titleRect(kToolBarWidth, 1, width() - kToolBarWidth - 1, kTitleHeight);
        if (titleRect.width() > 0) {
            p.setPen(QColor(0xEB, 0xEB, 0xEB));
            const QString text = p.fontMetrics().elidedText(m_strTitle, Qt::ElideRight, titleRect.width());
            p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        }
    }
    p.setPen(FrameColour());
    p.setBrush(Qt::NoBrush);
    // Shrunk by one so the frame's right and bottom edges fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CLiveCellDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void CLiveCellDlg::mousePressEvent(QMouseEvent* event) {
    // Only a logged-in left press selects the cell and can start a drag; anything else goes to
    // QWidget.
    if (!g_bLoggedIn || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus();
    m_nPressTime = event->timestamp();
    m_bSelected = true;
    m_bDragging = true;
    m_ptDragStart = event->position().toPoint();
    SelectMe();
    update();
}

void CLiveCellDlg::mouseMoveEvent(QMouseEvent* event) {
    // The drag cursor appears only once the press has been held past the delay.
    if (m_bDragging && event->timestamp() >= m_nPressTime + kDragDelayMs) {
        setCursor(Qt::DragMoveCursor);
    }
    QWidget::mouseMoveEvent(event);
}

void CLiveCellDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (m_bDragging && event->button() == Qt::LeftButton) {
        m_bDragging = false;
        unsetCursor();
        // Measured by the events' time stamps: a short click never drops, however slow the loop.
        if (event->timestamp() >= m_nPressTime + kDragDelayMs && m_pOwner != nullptr) {
            // The press point is stored in cell coordinates and mapped to screen coordinates here,
            // matching the release position.
            m_pOwner->DropCellOnCell(mapToGlobal(m_ptDragStart), event->globalPosition().toPoint());
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void CLiveCellDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    // Full screen and normal view use separate enlarge toggles on the page.
    if (g_bLoggedIn && m_pOwner != nullptr) {
        if (g_bFullScreen) {
            m_pOwner->ToggleEnlargeCellFullScreen(this);
        } else {
            m_pOwner->ToggleEnlargeCell(this);
        }
    }
    QWidget::mouseDoubleClickEvent(event);
}

void CLiveCellDlg::keyPressEvent(QKeyEvent* event) {
    // These keys are always consumed; they only leave full screen when it is on.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        if (g_bFullScreen && m_pOwner != nullptr) {
            m_pOwner->LeaveFullScreen();
            g_bFullScreen = false;
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CLiveCellDlg::contextMenuEvent(QContextMenuEvent* event) {
    // Logged-out users and unowned cells get no menu.
    if (!g_bLoggedIn || m_pOwner == nullptr) {
        return;
    }
    QMenu menu(this);
    auto add = [&menu](int id, const char* text) {
        QAction* a = menu.addAction(QString::fromUtf8(text));
        a->setProperty("cmdId", static_cast<unsigned>(id));
        a->setData(id);
        return a;
    };
    QAction* full = add(kCmdFullScreen, "Fullscreen");
    QAction* exitFull = add(kCmdExitFullScreen, "Exit Fullscreen");
    menu.addSeparator();
    QAction* play = add(kCmdPlay, "Play");
    QAction* stop = add(kCmdStop, "Stop");
    menu.addSeparator();
    QAction* aspects[] = {add(kCmdAspect169, "16:9"), add(kCmdAspect43, "4:3"),
                          add(kCmdAspectResize, "Resize"), add(kCmdAspect916, "9:16"),
                          add(kCmdAspect34, "3:4")};
    // Parallel to aspects: item k sets mode aspectModes[k], so Resize (k 2) is mode 0 and 9:16 (k
    // 3) is mode 4.
    const int aspectModes[] = {1, 2, 0, 4, 5};
    menu.addSeparator();
    QAction* mute = add(kCmdMute, "Mute");
    QAction* muteAll = add(kCmdMuteAll, "Mute All");
    QAction* muteOther = add(kCmdMuteOther, "Mute Other");
    menu.addSeparator();
    QAction* carousel = add(kCmdCarousel, "Carousel");
    QAction* remove = add(kCmdRemove, "Remove");
    add(kCmdRemoveAll, "Remove All");
    TranslateMenu(&menu, QStringLiteral("LIVEPOPMENU"));

    full->setEnabled(!g_bFullScreen);
    exitFull->setEnabled(g_bFullScreen);
    carousel->setEnabled(!g_bFullScreen);
    // An unbound cell keeps only the full-screen items, Carousel and Remove All.
    const bool bound = m_bBound || m_nCameraId > 0;
    if (bound) {
        // Stop is offered while the video runs and the main stream has not finished; Play
        // otherwise.
        const bool running = !m_bStopped && !IsMainStreamFinished();
        stop->setEnabled(running);
        play->setEnabled(!running);
    } else {
        for (QAction* a : {play, stop, mute, muteAll, muteOther, remove}) {
            a->setEnabled(false);
        }
        for (QAction* a : aspects) {
            a->setEnabled(false);
        }
    }
    if (m_bTourActive) {
        mute->setEnabled(false);
        muteAll->setEnabled(false);
        muteOther->setEnabled(false);
    }
    mute->setCheckable(true);
    mute->setChecked(m_bMuted);
    muteAll->setCheckable(true);
    muteAll->setChecked(g_bMuteAll);
    // One aspect at a time: radio items.
    auto* aspectGroup = new QActionGroup(&menu);
    // Owned by the menu and deleted with it; ExclusiveOptional allows no check when the window's
    // mode matches none of the five.
    aspectGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int k = 0; k < 5; ++k) {
        aspects[k]->setCheckable(true);
        aspectGroup->addAction(aspects[k]);
        aspects[k]->setChecked(m_pVideoWnd->m_nAspectMode == aspectModes[k]);
    }
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == nullptr) {
        return;
    }
    const int cmd = chosen->data().toInt();
    switch (cmd) {
        case kCmdFullScreen:
            m_pOwner->EnterFullScreen();
            g_bFullScreen = true;
            break;
        case kCmdExitFullScreen:
            m_pOwner->LeaveFullScreen();
            g_bFullScreen = false;
            break;
        case kCmdPlay:
            if (m_bTourActive) {
                StartTour();
            } else {
                StartVideo();
            }
            update();
            break;
        case kCmdStop:
            if (m_bTourActive) {
                StopTour();
            } else {
                StopVideo();
            }
            update();
            break;
        case kCmdCarousel:
            OpenTourSetup();
            break;
        case kCmdMute:
            m_pToolBar->ToggleAudio();
            break;
        case kCmdMuteAll:
            g_bMuteAll = !g_bMuteAll;
            m_pOwner->SetAllCellsAudio(!g_bMuteAll);
            break;
        case kCmdMuteOther:
            // The global is set only for the duration of the page's call.
            g_bMuteOthers = true;
            m_pOwner->SetOtherCellsAudio(m_nCameraId, true);
            g_bMuteOthers = false;
            break;
        case kCmdRemove:
            if (m_pOwner->CheckRights()) {
                // A touring cell disables its stored round first, as EndTour does, so the tour
                // does not come back.
                if (m_bTourActive) {
                    LiveStore().DbSetRoundEnable(m_Tour.Round().id, 0);
                    StopTour();
                    m_pVideoWnd->DetachViewer();
                    m_bTourActive = false;
                    m_bBound = false;
                }
                ClearCell();
            }
            break;
        case kCmdRemoveAll:
            if (m_pOwner->CheckRights()) {
                m_pOwner->StopAllTours();
                m_pOwner->RemoveAllCells();
            }
            break;
        default:
            // Aspect items are matched by pointer; the chosen mode goes to the window and, for a
            // cell with a camera id, to the device's stored view type.
            for (int k = 0; k < 5; ++k) {
                if (chosen == aspects[k]) {
                    m_pVideoWnd->m_nAspectMode = aspectModes[k];
                    m_pVideoWnd->update();
                    if (m_nCameraId > 0) {
                        LiveStore().DbSetDeviceViewType(m_nCameraId, aspectModes[k]);
                    }
                }
            }
            break;
    }
}
