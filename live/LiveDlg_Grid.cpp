// The Live page: its grid of cells, full screen and the cells' placement.
#include "live/LiveDlg.h"

#include <QApplication>
#include <QGroupBox>
#include <QScreen>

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
#include "live/VideoGeometry.h"
#include "live/VideoWnd.h"
#include "live/ptz/PtzPanelDlg.h"
#include "live/toolbar/LiveToolBar.h"
#include "live/uipoll/AlarmPopups.h"
#include "live/uipoll/UiPoll.h"
#include "live/worker/EngineCameras.h"
#include "live/worker/LiveStore.h"
#include "live/worker/LiveWorker.h"

using namespace live;

// In full screen the grid fills the whole page. Otherwise it starts right of the tree column. The
// width is clamped at zero, so a page narrower than the column yields an empty area instead of a
// negative width: width 1000 with a column of 200 gives QRect(200, 0, 800, height).
QRect CLiveDlg::GridArea() const {
    if (g_bFullScreen) {
        return rect();
    }
    return QRect(kTreeColumnWidth, 0, qMax(0, width() - kTreeColumnWidth), height());
}

// Returns a copy taken under the page lock, so callers can iterate without holding the lock. The
// cells themselves are shared, not copied.
std::vector<CLiveCellDlg*> CLiveDlg::GridCells() {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    return m_GridCells;
}

std::vector<CLiveCellDlg*> CLiveDlg::CameraCells() {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    return m_CameraCells;
}

// CellRect works in coordinates relative to the area, so its result is shifted by the area's
// origin. When CellRect fails, the cell keeps its old geometry.
void CLiveDlg::PlaceCell(CLiveCellDlg* cell, int count, int mode, int position, const QRect& area) {
    QRect r;
    if (CellRect(count, mode, position, area.width(), area.height(), &r)) {
        cell->setGeometry(r.translated(area.left(), area.top()));
    }
}

// Builds a slot list parallel to m_CameraCells, lets TakeCellForPosition choose the slot for this
// layout and position, then maps that slot back to its cell by address. Returns nullptr when no
// camera cell claims the position.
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

// With the PTZ panel hidden, the tree takes the full height. Otherwise tree and panel split it
// with integer halves, so with H = 801 both get 400 rows.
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

// Recreates the grid for m_nViewNum positions. While one cell is enlarged, only that cell is laid
// out again and the grid is left alone.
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
    // Deletes only cells with no camera that are not kept camera cells. The selection is cleared
    // first so it never points at a deleted cell.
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
    // Camera cells are stopped, hidden and unplaced so each position can claim them again below.
    // With a count of zero they keep their state.
    if (count > 0) {
        for (CLiveCellDlg* c : m_CameraCells) {
            c->StopVideo();
            c->hide();
            c->Slots().m_bPlaced = false;
        }
    }
    const QRect area = GridArea();
    // Positions are capped at kMaxCells whatever m_nViewNum says.
    for (int i = 0; i < count && i < kMaxCells; ++i) {
        CLiveCellDlg* cell = TakeCameraCellFor(count, i);
        // A position no camera cell claims gets a new empty cell. Only such new cells try to load
        // a tour saved for this count and position.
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
        // Each rebuild resets live zoom on every placed cell and in the shared zoom factor.
        cell->SetZoomEnabled(false);
        cell->VideoWnd()->SetLiveZoom(false);
        g_dLiveZoom = 1.0;
        // Video is requested by message for stopped cells with a camera, and only once logged in.
        if (cell->IsStopped() && cell->CameraId() > 0 && g_bLoggedIn) {
            PostUwm(cell, UWM_CELL_START_VIDEO);
        }
        const int id = cell->CameraId();
        // A cell whose camera is already listed in m_GridCells is still shown but is not listed
        // twice. Cells without a camera (id 0 or less) are always listed.
        bool shown = false;
        for (CLiveCellDlg* g : m_GridCells) {
            shown = shown || (id > 0 && g->CameraId() == id);
        }
        if (!shown) {
            m_GridCells.push_back(cell);
        }
    }
    // Cells are published after the loop, so the published list reflects every position.
    PublishCells();
    QApplication::restoreOverrideCursor();
}

// Moves the existing cells to their computed positions without creating or deleting any. With
// restart set, cells that have a camera also get StartVideo.
void CLiveDlg::RelayoutGrid(bool restart) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    if (!g_bFullScreen) {
        // The left column moves with the page; showing and hiding is left to the callers.
        const int H = height();
        m_pTree->setGeometry(0, 0, kTreeColumnWidth, g_bHidePtzPanel ? H : H / 2);
        m_pPtzFrame->setGeometry(0, H / 2, kTreeColumnWidth, H / 2);
    }
    const QRect area = GridArea();
    // An enlarged selected cell takes the whole grid area and the other cells are left untouched.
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

// Selecting a null cell does nothing. The previous cell loses talk and zoom only when it shows a
// different camera, so reselecting between cells of one camera keeps them.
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
    CellCameraChanged(cell);
}

// A touring cell reports the camera its tour is on, not its bound one. The camera counts as
// offline when it has a positive retry count. Cells are published even when the cell is not the
// selected one.
void CLiveDlg::CellCameraChanged(CLiveCellDlg* cell) {
    if (cell != nullptr && cell == m_pSelectedCell) {
        const int id = cell->IsTourActive() ? cell->GetTourCameraId() : cell->CameraId();
        g_bSelectedCameraOffline = id > 0 && Retry().Peek(id) > 0;
        m_pPtzPanel->SetCameraId(id);
    }
    PublishCells();
}

// A kept cell with no camera hides every other cell. Otherwise only enlarging hides anything:
// cells showing a different camera are hidden, and their video is stopped if they have a camera.
// When shrinking, nothing is hidden here.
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
    // Enlarging needs at least two views.
    if (cell == nullptr || m_nViewNum < 2) {
        return;
    }
    // The flag flips before SelectCell and HideOtherCells so both see the new state.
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
        // Shrinking restarts video, since enlarging stopped the hidden cells' streams.
        RelayoutGrid(true);
    }
}

void CLiveDlg::ToggleEnlargeCellFullScreen(CLiveCellDlg* cell) {
    ToggleEnlargeCell(cell);
}

// Global points are turned into cells here; a point outside any cell gives null, which SwapCells
// ignores.
void CLiveDlg::DropCellOnCell(QPoint fromGlobal, QPoint toGlobal) {
    SwapCells(CellFromPoint(fromGlobal), CellFromPoint(toGlobal));
}

void CLiveDlg::SwapCells(CLiveCellDlg* a, CLiveCellDlg* b) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    if (a == nullptr || b == nullptr || a == b) {
        return;
    }
    // Two cells showing the same camera, neither touring, look identical, so swapping them changes
    // nothing.
    if (a->CameraId() == b->CameraId() && !a->IsTourActive() && !b->IsTourActive()) {
        return;
    }
    a->SetZoomEnabled(false);
    a->VideoWnd()->SetLiveZoom(false);
    g_dLiveZoom = 1.0;
    const int layout = LayoutIndex(m_nViewNum, m_nViewMode);
    const int pa = a->Slots().m_nViewIndex, pb = b->Slots().m_nViewIndex;
    // Each cell drops its old slot and takes the other's: a at 0 and b at 3 leave a at 3 and b at
    // 0, in both view and slot index.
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
    // Only positions change, so streams are not restarted.
    RelayoutGrid(false);
}

void CLiveDlg::EnterFullScreen() {
    if (m_bInFullScreen) {
        return;  // a second call would forget the parent to return to
    }
    m_bInFullScreen = true;
    setFocus();
    // The parent and geometry are saved so LeaveFullScreen can put the page back where it was.
    m_pFullScreenParent = parentWidget();
    m_FullScreenGeometry = geometry();
    setParent(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The main window stays active and keeps the keyboard (Enter and Esc leave full screen).
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    // Without a primary screen, the page keeps its current geometry.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        setGeometry(s->geometry());
    }
    // The flag is set before the relayout so GridArea returns the full rect and the left column is
    // not placed.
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
    // The flags are cleared before RelayoutGrid so GridArea again leaves room for the tree column.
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
    // Slots are collected before the cell is appended, so a new cell is placed against the other
    // cells only. A cell already in the list is not added twice.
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

// Removes only the first cell bound to the camera and does not delete it. It returns right after
// erase because the iterator is no longer valid.
void CLiveDlg::RemoveCameraCell(int cameraId) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    for (auto it = m_CameraCells.begin(); it != m_CameraCells.end(); ++it) {
        if ((*it)->CameraId() == cameraId) {
            m_CameraCells.erase(it);
            return;
        }
    }
}

// Returns the first camera cell with that id. An id of 0 matches a cell with no camera.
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

// Touring cells save their tour position. Other placed cells store their camera's view index
// one-based (index 0 is saved as 1), which LoadEngineCamera undoes and where 0 means not placed.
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
    // No tour is loaded on a read failure, a non-positive id, a disabled round or a zero first
    // camera entry.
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
    // Every camera is registered with the engine, even one that gets no cell.
    RegisterEngineCamera(camera, device.name, true);
    if (camera.viewindex <= 0 || FindCameraCell(camera.id) != nullptr) {
        return;  // one cell per camera
    }
    // The cell starts hidden and stopped. RebuildGrid later claims it for its saved position
    // through its slots.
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
