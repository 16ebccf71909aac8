#include "live/LiveDlg.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "app/controls/DragTreeCtrl.h"
#include "app/controls/Prompt.h"
#include "app/db/ParamKeys.h"
#include "app/lang/Language.h"
#include "app/messages/Messages.h"
#include "devices/DeviceOpeners.h"
#include "live/D3DRenderer.h"
#include "live/DeviceTreeItems.h"
#include "live/EngineLink.h"
#include "live/LayoutCatalog.h"
#include "live/LiveCellDlg.h"
#include "live/LiveGlobals.h"
#include "live/LiveText.h"
#include "live/VideoGeometry.h"
#include "live/VideoWnd.h"
#include "live/ptz/PtzPanelDlg.h"
#include "live/toolbar/LiveToolBar.h"
#include "live/uipoll/AlarmPopups.h"
#include "live/uipoll/UiPoll.h"
#include "live/worker/CameraRows.h"
#include "live/worker/EngineCameras.h"
#include "live/worker/LiveStore.h"
#include "live/worker/LiveWorker.h"

using namespace live;

namespace {

std::mutex g_HookLock;
std::function<bool(QWidget*)> g_RightsCheck;
std::function<void(int, bool, bool)> g_SchedulePush;

constexpr int kItemIdRole = Qt::UserRole;
constexpr int kItemIsCameraRole = Qt::UserRole + 1;
constexpr double kMaxLiveZoom = 38.33759992447473;  // 1.2 to the power 20

bool IsStatus(const CameraRecord& c, const char* status) {
    return std::string(c.status) == status;
}

// The profile a cell of this camera shows: the record one in stream mode "0", else the live one.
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

// The aspect mode stored for the camera, when there is one.
void ApplyViewType(CLiveCellDlg* cell, int cameraId) {
    int viewType = -1;
    if (LiveStore().DbGetDeviceViewType(cameraId, &viewType) == 0) {
        cell->VideoWnd()->m_nAspectMode = viewType;
    }
}

QIcon StatusIcon(int image) {
    return DeviceTreeIcon(image);
}

}  // namespace

CLiveDlg::CLiveDlg(QWidget* parent) : CLivePageBase(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pTree = new CDragTreeCtrl(this);
    m_pTree->setProperty("ctrlId", 1033u);
    m_pTree->setHeaderHidden(true);
    m_pTree->SetDropReceiver(this);
    m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pTree->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(229,237,240); }"));
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnDblclkTreeCamera(item); });
    connect(m_pTree, &QWidget::customContextMenuRequested, this, &CLiveDlg::OnTreeMenu);
    m_pPtzFrame = new QGroupBox(this);
    m_pPtzFrame->setProperty("ctrlId", 1058u);
    m_pPtzPanel = new CPtzPanelDlg(m_pPtzFrame);
    auto* ptzLayout = new QVBoxLayout(m_pPtzFrame);
    ptzLayout->setContentsMargins(0, 0, 0, 0);
    ptzLayout->addWidget(m_pPtzPanel);
    m_pWorker = std::make_unique<live::CLiveWorker>(this);
}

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

void CLiveDlg::SetRightsCheck(std::function<bool(QWidget*)> check) {
    std::lock_guard<std::mutex> lock(g_HookLock);
    g_RightsCheck = std::move(check);
}

void CLiveDlg::SetSchedulePush(std::function<void(int, bool, bool)> push) {
    std::lock_guard<std::mutex> lock(g_HookLock);
    g_SchedulePush = std::move(push);
}

bool CLiveDlg::CheckRights() {
    std::function<bool(QWidget*)> check;
    {
        std::lock_guard<std::mutex> lock(g_HookLock);
        check = g_RightsCheck;
    }
    return check ? check(this) : false;  // without a rights check nothing administrative runs
}

void CLiveDlg::InitPage() {
    if (g_bD3DOutput && IsD3DEnable(this) != 0) {
        g_bD3DOutput = false;
        LiveStore().DbSetParamInt(kParamShowType, 1);
    }
    int viewNum = 4, viewMode = 0;
    LiveStore().DbGetParamInt(kParamViewNum, &viewNum, 4);
    LiveStore().DbGetParamInt(kParamViewMode, &viewMode, 0);
    m_nViewNum = viewNum;
    m_nViewMode = viewMode;
    BuildDeviceTree();
    ResetEnlarged();
    RebuildGrid();
    m_bPlayAll = false;
    m_pWorker->SetFirstLoad(true);
    m_pWorker->Start();
    // Neither the display nor the session may sleep while cameras are watched.
    m_KeepAwake.Refresh();
    if (m_nKeepAwakeTimer == 0) {
        m_nKeepAwakeTimer = startTimer(50000);
    }
}

void CLiveDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_nKeepAwakeTimer) {
        m_KeepAwake.Refresh();
        return;
    }
    CLivePageBase::timerEvent(event);
}

void CLiveDlg::ShutdownPage() {
    m_pWorker->Stop();
    // Their streams end with them.
    live::CloseAlarmPopups();
    SaveCellPosition();
    m_pWorker->Retry().ClearRetryCounters();
    m_KeepAwake.Release();
}

void CLiveDlg::SetLayout(int count, int mode) {
    m_nViewNum = count;
    m_nViewMode = mode;
}

void CLiveDlg::StopRunning() {
    m_pWorker->RequestStop();
}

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

void CLiveDlg::PublishCells() {
    live::CellSnapshot snapshot;
    {
        std::lock_guard<std::recursive_mutex> lock(m_PageLock);
        for (const CLiveCellDlg* c : m_GridCells) {
            snapshot.gridCameras.push_back(c->CameraId());
            snapshot.anyTour = snapshot.anyTour || c->IsTourActive();
        }
        if (m_pSelectedCell != nullptr) {
            snapshot.selectedCamera = m_pSelectedCell->IsTourActive() ? m_pSelectedCell->GetTourCameraId()
                                                                      : m_pSelectedCell->CameraId();
        }
    }
    m_pWorker->PublishCells(std::move(snapshot));
}

void CLiveDlg::OnActivated() {
    if (!m_bSheetReady) {
        return;
    }
    g_bPlaybackAudio = 0;
    for (CLiveCellDlg* c : GridCells()) {
        if (c->IsStopped() && c->CameraId() > 0 && (!m_bEnlarged || c == m_pSelectedCell)) {
            c->StartVideo();
        }
    }
}

void CLiveDlg::ApplyLanguage() {
    for (CLiveCellDlg* c : GridCells()) {
        c->update();
    }
    m_pPtzPanel->LoadTexts();
}

// ---------------------------------------------------------------------------------------------
// Grid

QRect CLiveDlg::GridArea() const {
    if (g_bFullScreen) {
        return rect();
    }
    return QRect(kTreeColumnWidth, 0, qMax(0, width() - kTreeColumnWidth), height());
}

std::vector<CLiveCellDlg*> CLiveDlg::GridCells() {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    return m_GridCells;
}

std::vector<CLiveCellDlg*> CLiveDlg::CameraCells() {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    return m_CameraCells;
}

void CLiveDlg::PlaceCell(CLiveCellDlg* cell, int count, int mode, int position, const QRect& area) {
    QRect r;
    if (CellRect(count, mode, position, area.width(), area.height(), &r)) {
        cell->setGeometry(r.translated(area.left(), area.top()));
    }
}

CLiveCellDlg* CLiveDlg::TakeCameraCellFor(int count, int position) {
    std::vector<CCellSlots*> cellSlots;
    for (CLiveCellDlg* c : m_CameraCells) {
        cellSlots.push_back(&c->Slots());
    }
    CCellSlots* taken = TakeCellForPosition(cellSlots, LayoutIndex(count, m_nViewMode), count, position);
    for (CLiveCellDlg* c : m_CameraCells) {
        if (&c->Slots() == taken) {
            return c;
        }
    }
    return nullptr;
}

void CLiveDlg::ApplyPtzPanelVisibility() {
    const int H = height();
    if (g_bHidePtzPanel) {
        m_pTree->setGeometry(0, 0, kTreeColumnWidth, H);
        m_pPtzFrame->hide();
    } else {
        m_pTree->setGeometry(0, 0, kTreeColumnWidth, H / 2);
        m_pPtzFrame->setGeometry(0, H / 2, kTreeColumnWidth, H / 2);
        m_pPtzFrame->show();
    }
}

void CLiveDlg::RebuildGrid() {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    if (m_bEnlarged && m_pSelectedCell != nullptr) {
        m_pSelectedCell->Relayout();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!g_bFullScreen) {
        ApplyPtzPanelVisibility();
        m_pTree->show();
    }
    for (CLiveCellDlg* c : m_GridCells) {
        if (c->CameraId() <= 0 &&
            std::find(m_CameraCells.begin(), m_CameraCells.end(), c) == m_CameraCells.end()) {
            if (m_pSelectedCell == c) {
                m_pSelectedCell = nullptr;
            }
            delete c;
        }
    }
    m_GridCells.clear();
    const int count = m_nViewNum;
    if (count > 0) {
        for (CLiveCellDlg* c : m_CameraCells) {
            c->StopVideo();
            c->hide();
            c->Slots().m_bPlaced = false;
        }
    }
    const QRect area = GridArea();
    for (int i = 0; i < count && i < kMaxCells; ++i) {
        CLiveCellDlg* cell = TakeCameraCellFor(count, i);
        const bool fresh = cell == nullptr;
        if (fresh) {
            cell = new CLiveCellDlg(this);
            cell->SetOwner(this);
        }
        PlaceCell(cell, count, m_nViewMode, i, area);
        cell->show();
        cell->Relayout();
        cell->Slots().m_nViewIndex = i;
        cell->Slots().m_bPlaced = true;
        if (fresh) {
            LoadCellTour(cell, count, i);
        }
        cell->SetZoomEnabled(false);
        cell->VideoWnd()->SetLiveZoom(false);
        g_dLiveZoom = 1.0;
        if (cell->IsStopped() && cell->CameraId() > 0 && g_bLoggedIn) {
            PostUwm(cell, UWM_CELL_START_VIDEO);
        }
        const int id = cell->CameraId();
        bool shown = false;
        for (CLiveCellDlg* g : m_GridCells) {
            shown = shown || (id > 0 && g->CameraId() == id);
        }
        if (!shown) {
            m_GridCells.push_back(cell);
        }
    }
    PublishCells();
    QApplication::restoreOverrideCursor();
}

void CLiveDlg::RelayoutGrid(bool restart) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    if (!g_bFullScreen) {
        // The left column moves with the page; showing and hiding is left to the callers.
        const int H = height();
        m_pTree->setGeometry(0, 0, kTreeColumnWidth, g_bHidePtzPanel ? H : H / 2);
        m_pPtzFrame->setGeometry(0, H / 2, kTreeColumnWidth, H / 2);
    }
    const QRect area = GridArea();
    if (m_bEnlarged && m_pSelectedCell != nullptr) {
        m_pSelectedCell->setGeometry(area);
        m_pSelectedCell->Relayout();
        return;
    }
    for (int i = 0; i < m_nViewNum; ++i) {
        CLiveCellDlg* cell = CellFromIndex(i);
        if (cell == nullptr) {
            LiveTrace("Get View Fail.");
            continue;
        }
        PlaceCell(cell, m_nViewNum, m_nViewMode, i, area);
        if (restart && cell->CameraId() > 0) {
            cell->StartVideo();
        }
        cell->show();
        cell->Relayout();
        cell->Slots().m_bPlaced = true;
    }
}

void CLiveDlg::RelayoutGridFullScreen(bool restart) {
    RelayoutGrid(restart);
}

void CLiveDlg::SelectCell(CLiveCellDlg* cell) {
    if (cell == nullptr) {
        return;
    }
    CLiveCellDlg* prev = m_pSelectedCell;
    if (prev != nullptr && prev != cell) {
        prev->SetSelected(false);
        if (prev->CameraId() != cell->CameraId()) {
            prev->ToolBar()->StopTalk();
            prev->SetZoomEnabled(false);
            prev->VideoWnd()->SetLiveZoom(false);
            g_dLiveZoom = 1.0;
        }
    }
    m_pSelectedCell = cell;
    cell->SetSelected(true);
    const int id = cell->IsTourActive() ? cell->GetTourCameraId() : cell->CameraId();
    g_bSelectedCameraOffline = id > 0 && Retry().Peek(id) > 0;
    m_pPtzPanel->SetCameraId(id);
    PublishCells();
}

void CLiveDlg::HideOtherCells(CLiveCellDlg* keep, bool enlarging) {
    for (CLiveCellDlg* c : m_GridCells) {
        if (c == keep) {
            continue;
        }
        if (keep->CameraId() <= 0 || (enlarging && c->CameraId() != keep->CameraId())) {
            if (enlarging && c->CameraId() > 0) {
                c->StopVideo();
            }
            c->hide();
        }
    }
}

void CLiveDlg::ToggleEnlargeCell(CLiveCellDlg* cell) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    if (cell == nullptr || m_nViewNum < 2) {
        return;
    }
    m_bEnlarged = !m_bEnlarged;
    SelectCell(cell);
    HideOtherCells(cell, m_bEnlarged);
    if (m_bEnlarged) {
        cell->setGeometry(GridArea());
        cell->Relayout();
        cell->show();
        cell->raise();
        update();
    } else {
        RelayoutGrid(true);
    }
}

void CLiveDlg::ToggleEnlargeCellFullScreen(CLiveCellDlg* cell) {
    ToggleEnlargeCell(cell);
}

void CLiveDlg::DropCellOnCell(QPoint fromGlobal, QPoint toGlobal) {
    SwapCells(CellFromPoint(fromGlobal), CellFromPoint(toGlobal));
}

void CLiveDlg::SwapCells(CLiveCellDlg* a, CLiveCellDlg* b) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    if (a == nullptr || b == nullptr || a == b) {
        return;
    }
    if (a->CameraId() == b->CameraId() && !a->IsTourActive() && !b->IsTourActive()) {
        return;
    }
    a->SetZoomEnabled(false);
    a->VideoWnd()->SetLiveZoom(false);
    g_dLiveZoom = 1.0;
    const int layout = LayoutIndex(m_nViewNum, m_nViewMode);
    const int pa = a->Slots().m_nViewIndex, pb = b->Slots().m_nViewIndex;
    a->Slots().SetSlotAt(layout, pa, false);
    b->Slots().SetSlotAt(layout, pb, false);
    a->Slots().SetSlotAt(layout, pb, true);
    b->Slots().SetSlotAt(layout, pa, true);
    a->Slots().m_nViewIndex = a->Slots().m_nSlotIndex = pb;
    b->Slots().m_nViewIndex = b->Slots().m_nSlotIndex = pa;
    for (CLiveCellDlg* c : {a, b}) {
        if (c->IsTourActive()) {
            c->SetTourPosition(m_nViewNum, c->Slots().m_nViewIndex);
        }
    }
    RelayoutGrid(false);
}

void CLiveDlg::EnterFullScreen() {
    if (m_bInFullScreen) {
        return;  // a second call would forget the parent to return to
    }
    m_bInFullScreen = true;
    setFocus();
    m_pFullScreenParent = parentWidget();
    m_FullScreenGeometry = geometry();
    setParent(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The main window stays active and keeps the keyboard (Enter and Esc leave full screen).
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        setGeometry(s->geometry());
    }
    g_bFullScreen = true;
    show();
    RelayoutGridFullScreen(false);
    m_pPtzFrame->hide();
    m_pTree->hide();
    if (m_pSelectedCell != nullptr) {
        m_pSelectedCell->SetZoomEnabled(false);
        m_pSelectedCell->VideoWnd()->SetLiveZoom(false);
    }
    g_dLiveZoom = 1.0;
}

void CLiveDlg::LeaveFullScreen() {
    if (!m_bInFullScreen) {
        return;
    }
    m_bInFullScreen = false;
    g_bFullScreen = false;
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setParent(m_pFullScreenParent, Qt::Widget);
    setGeometry(m_FullScreenGeometry);
    m_pTree->show();
    ApplyPtzPanelVisibility();
    show();
    RelayoutGrid(false);
}

void CLiveDlg::AddCameraCell(CLiveCellDlg* cell) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    std::vector<CCellSlots*> existing;
    for (CLiveCellDlg* c : m_CameraCells) {
        existing.push_back(&c->Slots());
    }
    if (std::find(m_CameraCells.begin(), m_CameraCells.end(), cell) == m_CameraCells.end()) {
        m_CameraCells.push_back(cell);
    }
    AddCameraSlots(existing, &cell->Slots(), LayoutIndex(m_nViewNum, m_nViewMode),
                   [](const char* t) { LiveTrace("%s", t); });
}

void CLiveDlg::RemoveCameraCell(int cameraId) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    for (auto it = m_CameraCells.begin(); it != m_CameraCells.end(); ++it) {
        if ((*it)->CameraId() == cameraId) {
            m_CameraCells.erase(it);
            return;
        }
    }
}

CLiveCellDlg* CLiveDlg::FindCameraCell(int cameraId) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    for (CLiveCellDlg* c : m_CameraCells) {
        if (c->CameraId() == cameraId) {
            return c;
        }
    }
    return nullptr;
}

bool CLiveDlg::IsCameraCellBound(int cameraId) {
    return FindCameraCell(cameraId) != nullptr;
}

void CLiveDlg::SaveCellPosition() {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    for (CLiveCellDlg* c : m_GridCells) {
        if (c->Slots().m_bPlaced && c->IsTourActive()) {
            c->SetTourPosition(m_nViewNum, c->Slots().m_nViewIndex);
        } else if (c->Slots().m_bPlaced && c->CameraId() > 0) {
            LiveStore().DbSetCameraViewIndex(c->CameraId(), c->Slots().m_nViewIndex + 1);
        }
    }
}

bool CLiveDlg::LoadCellTour(CLiveCellDlg* cell, int count, int position) {
    RoundRecord row{};
    if (LiveStore().DbGetRound(count, position, &row) != 0 || row.id <= 0 || row.enable == 0 ||
        row.camera[0] == 0) {
        return false;
    }
    cell->SetTourRound(row);
    cell->SetTourActive(true);
    cell->StartTour();
    return true;
}

void CLiveDlg::LoadEngineCamera(const CameraRecord& camera) {
    DeviceRecord device{};
    LiveStore().DbGetDeviceByCameraId(camera.id, &device);
    RegisterEngineCamera(camera, device.name, true);
    if (camera.viewindex <= 0 || FindCameraCell(camera.id) != nullptr) {
        return;  // one cell per camera
    }
    auto* cell = new CLiveCellDlg(this);
    cell->hide();
    cell->SetOwner(this);
    const ProfileRecord profile = CellProfile(camera);
    ApplyViewType(cell, camera.id);
    const QString url = BuildStreamUrl(camera, profile);
    cell->BindCamera(url, camera.id, QStringLiteral("Device%1").arg(camera.id), QString::fromUtf8(camera.ip),
                     QString::fromUtf8(device.name), std::atoi(camera.streammode), false, true);
    cell->SetCameraId(camera.id);
    cell->SetStopped(true);
    cell->Slots().m_nViewIndex = camera.viewindex - 1;
    AddCameraCell(cell);
}

// ---------------------------------------------------------------------------------------------
// Binding and lookups

CLiveCellDlg* CLiveDlg::FindFreeCell() {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    if (m_pSelectedCell != nullptr && m_pSelectedCell->CameraId() <= 0 && !m_pSelectedCell->IsTourActive()) {
        return m_pSelectedCell;
    }
    for (CLiveCellDlg* c : m_GridCells) {
        if (c->CameraId() <= 0 && !c->IsTourActive()) {
            return c;
        }
    }
    return nullptr;
}

bool CLiveDlg::IsCameraInGrid(int cameraId) {
    return CellFromCamera(cameraId) != nullptr;
}

CLiveCellDlg* CLiveDlg::CellFromCamera(int cameraId) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    for (CLiveCellDlg* c : m_GridCells) {
        if (cameraId > 0 && c->CameraId() == cameraId) {
            return c;
        }
    }
    return nullptr;
}

CLiveCellDlg* CLiveDlg::CellFromPoint(QPoint globalPoint) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    for (CLiveCellDlg* c : m_GridCells) {
        if (c->isVisible() && c->rect().contains(c->mapFromGlobal(globalPoint))) {
            return c;
        }
    }
    return nullptr;
}

CLiveCellDlg* CLiveDlg::CellFromIndex(int index) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    for (CLiveCellDlg* c : m_GridCells) {
        if (c->Slots().m_nViewIndex == index) {
            return c;
        }
    }
    LiveTrace("Index:%d.Get View NULL.", index);
    return nullptr;
}

void CLiveDlg::DragToView(int cameraId, QPoint globalPoint) {
    CameraRecord camera{};
    if (cameraId <= 0 || LiveStore().DbGetCameraById(cameraId, &camera) != 0) {
        return;
    }
    if (IsStatus(camera, "0")) {
        ShowPrompt(this, LiveText(500008, "The device is disabled."));
        return;
    }
    CLiveCellDlg* target = m_bEnlarged ? m_pSelectedCell : CellFromPoint(globalPoint);
    if (target == nullptr) {
        return;
    }
    if (IsStatus(camera, "2")) {
        Retry().RemoveRetryCamera(cameraId);
        LiveTrace("============DragToView RePlay    RemoveRetryCamera nId:%d ", cameraId);
    }
    if (CLiveCellDlg* shown = CellFromCamera(cameraId)) {
        if (shown != target) {
            SwapCells(shown, target);
        }
        if (shown->IsStopped()) {
            shown->StartVideo();
        }
        return;
    }
    if (target->IsTourActive()) {
        target->StopTour();
        target->SetTourActive(false);
    }
    const int position = target->Slots().m_nViewIndex;
    target->ClearSlots();
    target->SetSlotAll(position, true);
    // The dropped camera's hidden cell takes the target's camera, so that camera keeps a cell
    // (and a place in the layouts that show it). An empty target leaves nothing to take over;
    // the hidden cell then gives way when binding.
    CLiveCellDlg* hidden = FindCameraCell(cameraId);
    if (hidden != nullptr && hidden != target && target->CameraId() > 0) {
        HandOverCamera(target, hidden);
    }
    BindCameraToCell(camera, target);
}

void CLiveDlg::HandOverCamera(CLiveCellDlg* target, CLiveCellDlg* hidden) {
    const int formerId = target->CameraId();
    CIpCamera* cam = target->VideoWnd()->Camera();
    if (cam == nullptr) {
        cam = eng::GetIpCamera(formerId);
    }
    // The target lets go of the camera before the hidden cell registers on it.
    target->StopVideo();
    target->StopCell();
    hidden->TakeOverCamera(*target, cam);
    // Stored so that the camera comes back at this position after a restart.
    LiveStore().DbSetCameraViewIndex(formerId, hidden->Slots().m_nViewIndex + 1);
}

void CLiveDlg::BindCameraToCell(const CameraRecord& camera, CLiveCellDlg* cell) {
    if (cell == nullptr) {
        return;
    }
    CLiveCellDlg* shown = CellFromCamera(camera.id);
    if (shown != nullptr && m_bPlayAll) {
        if (cell->IsStopped()) {
            cell->SetStopped(false);
            PostUwm(cell, UWM_CELL_START_VIDEO);
        }
        return;
    }
    if (shown != nullptr && cell->IsStopped()) {
        shown->SetStopped(false);
        PostUwm(shown, UWM_CELL_START_VIDEO);
    }
    // A hidden cell of this camera (placed in another layout) gives way: one cell per camera.
    if (CLiveCellDlg* hidden = FindCameraCell(camera.id); hidden != nullptr && hidden != cell) {
        std::lock_guard<std::recursive_mutex> lock(m_PageLock);
        if (std::find(m_GridCells.begin(), m_GridCells.end(), hidden) == m_GridCells.end()) {
            m_CameraCells.erase(std::find(m_CameraCells.begin(), m_CameraCells.end(), hidden));
            if (m_pSelectedCell == hidden) {
                m_pSelectedCell = nullptr;
            }
            hidden->StopCell();
            hidden->deleteLater();
        }
    }
    const int previous = cell->CameraId();
    if (previous > 0) {
        cell->StopVideo();
        cell->StopCell();
        // A camera handed over to another cell keeps that cell and its stored position.
        bool handedOver = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_PageLock);
            for (CLiveCellDlg* c : m_CameraCells) {
                handedOver = handedOver || (c != cell && c->CameraId() == previous);
            }
        }
        if (!handedOver) {
            RemoveCameraCell(previous);
            LiveStore().DbSetCameraViewIndex(previous, 0);
        }
    }
    const QString url = BuildStreamUrl(camera, CellProfile(camera));
    DeviceRecord device{};
    LiveStore().DbGetDeviceByCameraId(camera.id, &device);
    ApplyViewType(cell, camera.id);
    cell->BindCamera(url, camera.id, QStringLiteral("Device%1").arg(camera.id), QString::fromUtf8(camera.ip),
                     QString::fromUtf8(device.name).left(63), std::atoi(camera.streammode), false, true);
    cell->SetCameraId(camera.id);
    cell->StartVideo();
    if (camera.audio != 0) {
        cell->SoundOn();
        OnAudioIcon(camera.id);
    }
    cell->Slots().m_bPlaced = true;
    LiveStore().DbSetCameraViewIndex(camera.id, cell->Slots().m_nViewIndex + 1);
    bool listed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_PageLock);
        listed = std::find(m_CameraCells.begin(), m_CameraCells.end(), cell) != m_CameraCells.end();
    }
    if (!listed) {
        AddCameraCell(cell);
        OnApplySchedules(camera.id);
    }
}

void CLiveDlg::PlayCamera(int cameraId) {
    CameraRecord camera{};
    if (LiveStore().DbGetCameraById(cameraId, &camera) != 0) {
        return;
    }
    if (IsStatus(camera, "0")) {
        ShowPrompt(this, LiveText(500008, "The device is disabled."));
        return;
    }
    if (CLiveCellDlg* cell = CellFromCamera(cameraId)) {
        SelectCell(cell);
        cell->StartVideo();
        return;
    }
    CLiveCellDlg* free = FindFreeCell();
    if (free == nullptr) {
        ShowPrompt(this, LiveText(500009, "The view is full."));
        return;
    }
    BindCameraToCell(camera, free);
}

void CLiveDlg::PlayAllCells(bool start) {
    for (CLiveCellDlg* c : GridCells()) {
        if (start) {
            if (c->CameraId() > 0) {
                c->StartVideo();
            }
        } else {
            c->StopVideo();
            c->update();
        }
    }
}

void CLiveDlg::SetAllCellsAudio(bool on) {
    for (CLiveCellDlg* c : GridCells()) {
        if (on) {
            c->SoundOn();
        } else {
            c->SoundOff();
        }
        c->update();
    }
}

void CLiveDlg::SetOtherCellsAudio(int cameraId, bool mute) {
    const auto cells = GridCells();
    for (size_t i = 0; i < cells.size(); ++i) {
        CLiveCellDlg* c = cells[i];
        if (c->CameraId() == cameraId) {
            continue;
        }
        if (mute) {
            c->SoundOff();
        } else if (static_cast<int>(i) < m_nViewNum) {
            c->SoundOn();
        }
    }
}

void CLiveDlg::RefreshCellsOfCamera(CIpCamera* camera) {
    for (CLiveCellDlg* c : GridCells()) {
        if (!c->IsTourActive() && c->VideoWnd()->Camera() == camera) {
            c->Relayout();
        }
    }
}

void CLiveDlg::CameraLeftGrid(int cameraId) {
    RemoveCameraCell(cameraId);
}

void CLiveDlg::StopAllTours() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_bPlayAll = false;
    for (CLiveCellDlg* c : GridCells()) {
        if (c->IsTourActive()) {
            LiveStore().DbSetRoundEnable(c->TourRoundId(), 0);
            c->StopTour();
            c->VideoWnd()->DetachViewer();
            c->SetTourActive(false);
            c->ClearCell();
        }
        c->update();
    }
    QApplication::restoreOverrideCursor();
}

void CLiveDlg::RemoveAllCells() {
    for (CLiveCellDlg* c : GridCells()) {
        if (c->CameraId() > 0) {
            c->ClearCell();
        }
    }
}

void CLiveDlg::wheelEvent(QWheelEvent* event) {
    CLiveCellDlg* cell = m_pSelectedCell;
    const QPoint global = event->globalPosition().toPoint();
    if (cell == nullptr || cell->CameraId() <= 0) {
        return;
    }
    SelectCell(cell);
    CVideoWnd* wnd = cell->VideoWnd();
    const QPoint local = wnd->mapFromGlobal(global);
    if (!wnd->rect().contains(local) || cell->IsStopped() || !cell->NoteWheelPoint(global.x(), global.y())) {
        return;
    }
    if (local != m_LastWheelPoint) {
        // The spot under the cursor is found in the picture shown now, which may be zoomed.
        m_LastWheelPoint = local;
        m_LastZoomCenter = g_dLiveZoom != 1.0 ? wnd->MapThroughZoom(local) : local;
        wnd->SetZoomPoint(m_LastZoomCenter);
        wnd->NoteZoomBase();
    }
    double z = g_dLiveZoom;
    if (event->angleDelta().y() > 0) {
        if (z < kMaxLiveZoom) {
            z *= 1.2;
        }
    } else if (z > 1.0) {
        z *= 0.8333333333333334;
        if (z < 1.0) {
            z = 1.0;
        }
    }
    g_dLiveZoom = z;
    wnd->SetLiveZoom(true);
    wnd->update();
}

void CLiveDlg::resizeEvent(QResizeEvent* event) {
    CLivePageBase::resizeEvent(event);
    bool any = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_PageLock);
        any = !m_GridCells.empty();
    }
    if (any) {
        RelayoutGrid(false);
    }
}

void CLiveDlg::keyPressEvent(QKeyEvent* event) {
    // Once clicked, the full-screen page is a window of its own and the main window no longer
    // sees its keys.
    const int key = event->key();
    if (m_bInFullScreen && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
        LeaveFullScreen();
        event->accept();
        return;
    }
    CLivePageBase::keyPressEvent(event);
}

void CLiveDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x1B, 0x1C, 0x20));
    const QColor strip(120, 160, 239);
    p.fillRect(QRect(width() - 20, 0, 20, height()), strip);
    p.fillRect(QRect(0, height() - 20, width(), 20), strip);
}

// ---------------------------------------------------------------------------------------------
// Device tree and device events

void CLiveDlg::SetItemImage(QTreeWidgetItem* item, const char* status) {
    item->setIcon(0, StatusIcon(DeviceTreeImage(status)));
}

QTreeWidgetItem* CLiveDlg::FindGroupItem(int groupId) {
    QTreeWidgetItem* g = live::FindGroupItem(m_pTree, groupId, kItemIdRole);
    if (g == nullptr) {
        LiveTrace("Not Find Group(%d).", groupId);
    }
    return g;
}

QTreeWidgetItem* CLiveDlg::FindCameraItem(int cameraId) {
    return live::FindCameraItem(m_pTree, cameraId, kItemIdRole);
}

const CameraRecord* CLiveDlg::TreeRecord(int cameraId) {
    QTreeWidgetItem* item = FindCameraItem(cameraId);
    auto it = m_TreeRecords.find(item);
    return it == m_TreeRecords.end() ? nullptr : &it->second;
}

QTreeWidgetItem* CLiveDlg::InsertCameraItem(int cameraId, QTreeWidgetItem* groupItem) {
    DeviceRecord device{};
    LiveStore().DbGetDeviceByCameraId(cameraId, &device);
    CameraRecord row{};
    LiveStore().DbGetCameraById(cameraId, &row);
    if (IsStatus(row, "2")) {
        // Every start begins with cameras marked online.
        LiveStore().DbSetCameraStatus(cameraId, 1);
        LiveStore().DbGetCameraById(cameraId, &row);
    }
    auto* item = new QTreeWidgetItem(groupItem);
    item->setText(0, QString::fromUtf8(device.name));
    item->setData(0, kItemIdRole, cameraId);
    item->setData(0, kItemIsCameraRole, true);
    item->setIcon(0, StatusIcon(IsStatus(row, "0") ? 4 : 1));
    m_TreeRecords[item] = row;
    return item;
}

void CLiveDlg::BuildDeviceTree() {
    m_pTree->clear();
    m_TreeRecords.clear();
    live::GroupTree tree;
    if (LiveStore().DbLoadGroupTree(&tree) != 0) {
        return;
    }
    FillGroupTree(m_pTree, tree, kItemIdRole, kItemIsCameraRole,
                  [this](int id, QTreeWidgetItem* group) { InsertCameraItem(id, group); });
}

void CLiveDlg::AddGroupItem(int groupId) {
    GroupRecord group{};
    if (LiveStore().DbGetGroupById(groupId, &group) != 0) {
        return;
    }
    NewGroupItem(m_pTree, groupId, QString::fromUtf8(group.name), kItemIdRole, kItemIsCameraRole)
        ->setExpanded(true);
}

void CLiveDlg::DeleteGroupItem(int groupId) {
    if (QTreeWidgetItem* g = live::FindGroupItem(m_pTree, groupId, kItemIdRole)) {
        for (int k = 0; k < g->childCount(); ++k) {
            m_TreeRecords.erase(g->child(k));
        }
        delete g;
    }
}

void CLiveDlg::RenameGroupItem(int groupId) {
    RenameGroupItems(m_pTree, groupId, kItemIdRole);
}

void CLiveDlg::UpdateCameraItem(int kind, int cameraId) {
    // Every notice about a camera may have changed its row: the workers read the rows again.
    live::InvalidateCameraRows();
    switch (kind) {
        case 0: {
            CameraRecord row{};
            if (LiveStore().DbGetCameraById(cameraId, &row) != 0) {
                return;
            }
            DeviceRecord device{};
            LiveStore().DbGetDeviceByCameraId(cameraId, &device);
            int groupId = -1;
            LiveStore().DbGetCameraGroupId(cameraId, &groupId);
            for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
                QTreeWidgetItem* g = m_pTree->topLevelItem(i);
                if (g->data(0, kItemIdRole).toInt() == groupId) {
                    auto* item = new QTreeWidgetItem(g);
                    item->setText(0, QString::fromUtf8(device.name));
                    item->setData(0, kItemIdRole, cameraId);
                    item->setData(0, kItemIsCameraRole, true);
                    item->setIcon(0, StatusIcon(1));
                    m_TreeRecords[item] = row;
                    g->setExpanded(true);
                }
            }
            RegisterEngineCamera(row, device.name);
            break;
        }
        case 1: {
            m_pWorker->QueueDeletedCamera(cameraId);
            break;
        }
        case 2: {
            QTreeWidgetItem* item = FindCameraItem(cameraId);
            CameraChange change;
            if (!ReadCameraChange(item, cameraId, kItemIdRole, &change)) {
                return;
            }
            const CameraRecord& row = change.row;
            const DeviceRecord& device = change.device;
            const int groupId = change.groupId;
            const bool groupChanged = change.groupChanged;
            if (!groupChanged) {
                item->setText(0, QString::fromUtf8(device.name));
            }
            const CameraRecord old = m_TreeRecords[item];
            m_TreeRecords[item] = row;  // the whole record follows the change
            const bool wasDisabled = IsStatus(old, "0"), nowDisabled = IsStatus(row, "0");
            const bool justDisabled = !wasDisabled && nowDisabled;
            if (wasDisabled != nowDisabled) {
                Retry().SetRetryCount(cameraId, 0);
                SetItemImage(item, nowDisabled ? "0" : "1");
                if (!nowDisabled) {
                    RegisterEngineCamera(row, device.name);
                }
            }
            CLiveCellDlg* cell = CellFromCamera(cameraId);
            if (cell == nullptr) {
                cell = FindCameraCell(cameraId);
            }
            if (cell == nullptr) {
                LiveTrace("=====NOTIFY:View is NULL.====");
            } else if (justDisabled) {
                cell->update();
                RemoveCameraCell(cameraId);
                cell->StopCell();
                cell->SetCameraId(0);
                cell->SetStopped(true);
                cell->Slots().m_bPlaced = false;
                cell->SetTitle(QString());
                cell->ResetRecordState();
            } else {
                CIpCamera* cam = eng::GetIpCamera(cameraId);
                if (IsType(row, kCameraTypeRtsp) && cam != nullptr) {
                    eng::SetSmoothStream(cam, g_nSmoothMode);
                    ProfileRecord profile{};
                    profile.cameraid = cameraId;
                    LiveStore().DbGetRecordProfile(&profile);
                    // The reopen uses the URL with credentials, as the connection pass does.
                    const std::string url = BuildStreamUrl(row, profile).toUtf8().left(255).toStdString();
                    if (QString::fromStdString(url).compare(QString::fromStdString(eng::MainUrl(cam)),
                                                            Qt::CaseInsensitive) != 0) {
                        eng::OpenMainStreamVideo(cam, url, g_bD3DOutput);
                    }
                } else if (IsType(row, kCameraTypeP2P) && cam != nullptr) {
                    eng::ReOpenP2pSession(cam, row.ip, row.username, row.password);
                }
                cell->SetStreamMode(std::atoi(row.streammode));
                if (cell->Slots().m_bPlaced) {
                    cell->StartVideo();
                    if (row.audio != 0) {
                        cell->SoundOn();
                        OnAudioIcon(cameraId);
                    }
                }
                cell->SetTitle(QString::fromUtf8(device.name));
                if (cam != nullptr) {
                    eng::SetName(cam, device.name);
                }
            }
            if (groupChanged) {
                m_TreeRecords.erase(item);
                delete item;
                if (QTreeWidgetItem* g = FindGroupItem(groupId)) {
                    InsertCameraItem(cameraId, g);
                    g->setExpanded(true);
                }
            }
            break;
        }
        case 3: {
            QTreeWidgetItem* item = FindCameraItem(cameraId);
            CameraRecord row{};
            if (item != nullptr && LiveStore().DbGetCameraById(cameraId, &row) == 0) {
                m_TreeRecords[item].alarmenable = row.alarmenable;
                m_TreeRecords[item].recordenable = row.recordenable;
            }
            break;
        }
        case 4: {
            QTreeWidgetItem* item = FindCameraItem(cameraId);
            CameraRecord row{};
            if (item != nullptr && LiveStore().DbGetCameraById(cameraId, &row) == 0) {
                std::memcpy(m_TreeRecords[item].status, row.status, sizeof row.status);
                SetItemImage(item, row.status);
            }
            break;
        }
        default:
            break;
    }
}

void CLiveDlg::CloseEngineCamera(int cameraId) {
    live::CloseEngineCamera(eng::GetIpCamera(cameraId), true);
}

void CLiveDlg::OnRemoveCamera(int cameraId) {
    if (CLiveCellDlg* cell = CellFromCamera(cameraId)) {
        LiveTrace("================Remove from current viewid:%d======", cell->Slots().m_nViewIndex);
        RemoveCameraCell(cameraId);
        cell->StopVideo();
        cell->StopCell();
        cell->SetCameraId(0);
        cell->Slots().m_bPlaced = false;
        cell->SetTitle(QString());
        cell->ResetRecordState();
    } else if (CLiveCellDlg* hidden = FindCameraCell(cameraId)) {
        LiveTrace("==================Remove from exit cameviewlist viewid:%d======",
                  hidden->Slots().m_nViewIndex);
        std::lock_guard<std::recursive_mutex> lock(m_PageLock);
        if (m_pSelectedCell == hidden) {
            m_pSelectedCell = nullptr;
        }
        RemoveCameraCell(cameraId);
        hidden->StopCell();
        delete hidden;
    }
    CloseEngineCamera(cameraId);
    if (QTreeWidgetItem* item = FindCameraItem(cameraId)) {
        m_TreeRecords.erase(item);
        delete item;
    }
}

void CLiveDlg::OnTreeDrop(QTreeWidgetItem* item, QPoint globalPoint) {
    const QPoint local = mapFromGlobal(globalPoint);
    if (!rect().contains(local) || local.x() < kTreeColumnWidth || item == nullptr ||
        !item->data(0, kItemIsCameraRole).toBool()) {
        return;
    }
    DragToView(item->data(0, kItemIdRole).toInt(), globalPoint);
}

void CLiveDlg::OnDblclkTreeCamera(QTreeWidgetItem* item) {
    if (item == nullptr || item->parent() == nullptr || !item->data(0, kItemIsCameraRole).toBool()) {
        return;
    }
    const int id = item->data(0, kItemIdRole).toInt();
    CameraRecord row{};
    if (LiveStore().DbGetCameraById(id, &row) == 0 && IsStatus(row, "2")) {
        Retry().RemoveRetryCamera(id);
        LiveTrace("======OnDblclkTreeCamera RePlay    RemoveRetryCamera nId:%d ", id);
    }
    PlayCamera(id);
}

void CLiveDlg::OnTreeMenu(const QPoint& pos) {
    if (!g_bLoggedIn) {
        return;
    }
    QTreeWidgetItem* item = m_pTree->itemAt(pos);
    const bool onCamera = item != nullptr && item->data(0, kItemIsCameraRole).toBool();
    QMenu menu(this);
    auto add = [&menu](unsigned id, const char* text) {
        QAction* a = menu.addAction(QString::fromUtf8(text));
        a->setProperty("cmdId", id);
        a->setData(id);
        return a;
    };
    QAction* play = nullptr;
    QAction* stop = nullptr;
    QAction* enable = nullptr;
    QAction* playAll = nullptr;
    QAction* stopAll = nullptr;
    QAction* info = nullptr;
    QAction* web = nullptr;
    QAction* settings = add(32812, "&Device Settings");
    QAction* search = add(32836, "&Search Device");
    menu.addSeparator();
    if (onCamera) {
        info = add(32842, "&Device Information");
        web = add(32841, "&Browsing Web");
        const CameraRecord* shown = TreeRecord(item->data(0, kItemIdRole).toInt());
        web->setEnabled(shown == nullptr ||
                        !(IsType(*shown, kCameraTypeRtsp) || IsType(*shown, kCameraTypeP2P)));
        menu.addSeparator();
        play = add(32840, "&Play");
        stop = add(32907, "St&op");
        menu.addSeparator();
        enable = add(32837, "&Enable");
        enable->setCheckable(true);
        const CameraRecord* rec = TreeRecord(item->data(0, kItemIdRole).toInt());
        enable->setChecked(rec != nullptr && !IsStatus(*rec, "0"));
    } else {
        playAll = add(32838, "Play &All");
        stopAll = add(32839, "St&op All");
    }
    TranslateMenu(&menu, QStringLiteral("LIVEDEVICEPOPMENU"));
    QAction* chosen = menu.exec(m_pTree->viewport()->mapToGlobal(pos));
    if (chosen == nullptr) {
        return;
    }
    const int id = onCamera ? item->data(0, kItemIdRole).toInt() : 0;
    if (chosen == settings) {
        devices::OpenDeviceManager(this);
    } else if (chosen == search) {
        devices::OpenSearchDevice(this);
    } else if (chosen == info) {
        devices::OpenDeviceInformation(this, id);
        if (CLiveCellDlg* c = CellFromCamera(id)) {
            c->update();
        }
    } else if (chosen == web) {
        devices::OpenCameraWebPage(id);
    } else if (chosen == play) {
        PlayCamera(id);
    } else if (chosen == stop) {
        if (CLiveCellDlg* c = CellFromCamera(id)) {
            c->StopVideo();
            c->VideoWnd()->update();
        }
    } else if (chosen == enable) {
        if (CheckRights()) {
            CameraRecord row{};
            LiveStore().DbGetCameraById(id, &row);
            LiveStore().DbSetCameraStatus(id, IsStatus(row, "0") ? 1 : 0);
            // The other pages' trees follow too; the view fans the change out when it listens.
            if (isSignalConnected(QMetaMethod::fromSignal(&CLiveDlg::CameraModified))) {
                emit CameraModified(id);
            } else {
                UpdateCameraItem(2, id);
            }
        }
    } else if (chosen == playAll || chosen == stopAll) {
        const bool start = chosen == playAll;
        std::vector<QTreeWidgetItem*> groups;
        const bool onGroup = item != nullptr && item->parent() == nullptr;
        if (onGroup) {
            groups.push_back(item);
        } else {
            m_bPlayAll = start;
            for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
                groups.push_back(m_pTree->topLevelItem(i));
            }
        }
        for (QTreeWidgetItem* g : groups) {
            for (int k = 0; k < g->childCount(); ++k) {
                const int cid = g->child(k)->data(0, kItemIdRole).toInt();
                const CameraRecord* rec = TreeRecord(cid);
                if (rec == nullptr || IsStatus(*rec, "0")) {
                    continue;
                }
                CLiveCellDlg* shown = CellFromCamera(cid);
                if (!start) {
                    if (shown != nullptr) {
                        shown->StopVideo();
                    }
                    continue;
                }
                if (shown != nullptr) {
                    SelectCell(shown);
                    shown->StartVideo();
                    continue;
                }
                CLiveCellDlg* free = FindFreeCell();
                if (free == nullptr) {
                    break;
                }
                BindCameraToCell(*rec, free);
            }
        }
        // Stop All on a group stops that group's cameras only (done above).
        if (start || !onGroup) {
            PlayAllCells(start);
        }
    }
    m_pTree->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Messages from the tree and the connection thread

void CLiveDlg::customEvent(QEvent* event) {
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
            OnCameraStatus(static_cast<int>(e->WParam()), static_cast<int>(e->LParam()));
            break;
        case UWM_CELLS_RECONNECTING:
            OnCellsReconnecting(static_cast<int>(e->LParam()));
            break;
        case UWM_CELLS_START_CAMERA:
            OnCellsStartCamera(static_cast<int>(e->LParam()), e->WParam() != 0);
            break;
        case UWM_CELLS_DISCONNECTED:
            OnCellsDisconnected(static_cast<int>(e->LParam()));
            break;
        case UWM_SPACE_LOW:  // the folder, not a drive letter
            emit SpaceWarning(RecordDrive() + LiveText(900065, " space is less than ") +
                                  QString::number(static_cast<int>(e->LParam())) + QLatin1Char('M'),
                              true);
            break;
        case UWM_SPACE_OK:
            emit SpaceWarning(QString(), false);
            break;
        default:
            break;
    }
}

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
    if (LiveStore().DbGetCameraById(cameraId, &row) != 0 || IsStatus(row, "0")) {
        return;
    }
    LiveStore().DbSetCameraStatus(cameraId, status);
    UpdateCameraItem(4, cameraId);
    emit CameraStatusChanged(cameraId, status);
}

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
    }
}

void CLiveDlg::OnCellsReconnecting(int cameraId) {
    for (CLiveCellDlg* c : GridCells()) {
        if (c->CameraId() == cameraId) {
            c->StopForReconnect();
        }
    }
}

void CLiveDlg::OnCellsStartCamera(int cameraId, bool audio) {
    CIpCamera* cam = eng::GetIpCamera(cameraId);
    bool soundOn = false;
    for (CLiveCellDlg* c : GridCells()) {
        if (c->IsTourActive() && !c->IsStopped() && c->GetTourCameraId() == cameraId) {
            // A tour listening on this camera picks the fresh stream up.
            PostUwm(c, UWM_CELL_START_VIDEO);
        }
        if (c->CameraId() == cameraId) {
            c->StartVideo();
            c->OnStreamOpened(cam);
            if (audio) {
                g_bMuteAll = false;
                c->SoundOn();
                soundOn = true;
            }
        }
    }
    if (soundOn) {
        OnAudioIcon(cameraId);
    }
}

void CLiveDlg::OnCellsDisconnected(int cameraId) {
    for (CLiveCellDlg* c : GridCells()) {
        if (c->CameraId() == cameraId) {
            c->VideoWnd()->ShowDisconnected();
        }
    }
}

void CLiveDlg::OnAudioIcon(int cameraId) {
    for (CLiveCellDlg* c : GridCells()) {
        if (c->CameraId() == cameraId) {
            c->ToolBar()->RefreshAudioIcon();
            c->update();
        }
    }
}
