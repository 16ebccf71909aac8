// The Live page: binding cameras to cells, drops, look-ups, sound and the page's input events.
#include "live/LiveDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <cmath>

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

namespace {

// The wheel tests this limit before each 1.2 step.
constexpr double kMaxLiveZoom = 38.33759992447473;  // 1.2 to the power 20

}  // namespace

// The selected cell comes first when it is empty and not touring; otherwise the first such cell in
// grid order is used. Null means the grid is full.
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

// Ids of 0 or below never match, so empty cells are never found as a camera.
CLiveCellDlg* CLiveDlg::CellFromCamera(int cameraId) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    for (CLiveCellDlg* c : m_GridCells) {
        if (cameraId > 0 && c->CameraId() == cameraId) {
            return c;
        }
    }
    return nullptr;
}

// Hidden cells, such as those behind an enlarged cell, are skipped. The point is mapped into each
// cell's own coordinates.
CLiveCellDlg* CLiveDlg::CellFromPoint(QPoint globalPoint) {
    std::lock_guard<std::recursive_mutex> lock(m_PageLock);
    for (CLiveCellDlg* c : m_GridCells) {
        if (c->isVisible() && c->rect().contains(c->mapFromGlobal(globalPoint))) {
            return c;
        }
    }
    return nullptr;
}

// Matches the slot's view index, not the place in the list; a miss is traced.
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
    // Ids of 0 or below and unknown cameras are ignored without a prompt.
    if (cameraId <= 0 || LiveStore().DbGetCameraById(cameraId, &camera) != 0) {
        return;
    }
    if (IsStatus(camera, "0")) {
        ShowPrompt(this, LiveText(500008, "The device is disabled."));
        return;
    }
    // While a cell is enlarged it is the only one shown, so it takes the drop wherever it lands.
    CLiveCellDlg* target = m_bEnlarged ? m_pSelectedCell : CellFromPoint(globalPoint);
    if (target == nullptr) {
        return;
    }
    // A camera with status "2" leaves the retry list once it is dropped.
    if (IsStatus(camera, "2")) {
        Retry().RemoveRetryCamera(cameraId);
        LiveTrace("============DragToView RePlay    RemoveRetryCamera nId:%d ", cameraId);
    }
    // A camera already in the grid is moved or restarted, never bound a second time.
    if (CLiveCellDlg* shown = CellFromCamera(cameraId)) {
        if (shown != target) {
            SwapCells(shown, target);
        }
        if (shown->IsStopped()) {
            shown->StartVideo();
        }
        return;
    }
    // A touring target gives up its tour before it takes the camera.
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
    // Taken from the cell's window first, and from the engine by id when the window holds none.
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
    // Null cells are ignored.
    if (cell == nullptr) {
        return;
    }
    CLiveCellDlg* shown = CellFromCamera(camera.id);
    // In play-all mode a camera already shown is not bound again; only the target cell restarts,
    // through a posted message.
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
            // deleteLater frees the cell after the current event returns, not during this call.
            hidden->deleteLater();
        }
    }
    // The old camera is stopped. When no other listed cell carries it, its cell entry goes and its
    // stored place is reset to 0.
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
    // A failed device lookup leaves the zeroed record. The name passed on is cut to 63 characters.
    const QString url = BuildStreamUrl(camera, CellProfile(camera));
    DeviceRecord device{};
    LiveStore().DbGetDeviceByCameraId(camera.id, &device);
    ApplyViewType(cell, camera.id);
    cell->BindCamera(url, camera.id, QStringLiteral("Device%1").arg(camera.id), QString::fromUtf8(camera.ip),
                     QString::fromUtf8(device.name).left(63), std::atoi(camera.streammode), false, true);
    cell->SetCameraId(camera.id);
    cell->StartVideo();
    // Sound starts only when the camera row's audio flag is non-zero.
    if (camera.audio != 0) {
        cell->SoundOn();
        OnAudioIcon(camera.id);
    }
    cell->Slots().m_bPlaced = true;
    // One-based, like HandOverCamera: view index 0 is stored as 1.
    LiveStore().DbSetCameraViewIndex(camera.id, cell->Slots().m_nViewIndex + 1);
    bool listed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_PageLock);
        listed = std::find(m_CameraCells.begin(), m_CameraCells.end(), cell) != m_CameraCells.end();
    }
    // Schedules are pushed only when the cell joins the camera-cell list; rebinding a cell already
    // listed pushes nothing.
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
    // A camera already in the grid is selected and started instead of bound again.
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

// Starts only cells that hold a camera but stops every cell; m_bPlayAll is not changed here.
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

// Muting covers every other grid cell. Unmuting reaches only the first m_nViewNum cells in list
// order: with 16 cells and a view count of 4, only cells 0 to 3 get sound back.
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
        // Matched by the engine camera the window holds; touring cells are skipped.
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
            // The round is disabled in the store as well, so the tour is not loaded again.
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
    // Only cells bound to a camera are cleared.
    for (CLiveCellDlg* c : GridCells()) {
        if (c->CameraId() > 0) {
            c->ClearCell();
        }
    }
}

void CLiveDlg::wheelEvent(QWheelEvent* event) {
    // The wheel acts on the selected cell, not on the cell under the cursor, and only while the
    // cursor is inside that cell's video window.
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
    // The zoom centre is worked out again only when the cursor has moved since the last wheel
    // step.
    if (local != m_LastWheelPoint) {
        // The spot under the cursor is found in the picture shown now, which may be zoomed.
        m_LastWheelPoint = local;
        m_LastZoomCenter = g_dLiveZoom != 1.0 ? wnd->MapThroughZoom(local) : local;
        wnd->SetZoomPoint(m_LastZoomCenter);
        wnd->NoteZoomBase();
    }
    double z = g_dLiveZoom;
    // In: times 1.2 while below the limit. Out: times 1/1.2 and clamped at 1.0, so 1.2 goes back
    // to 1.0 and at 1.0 nothing changes.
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
    // The zoom factor is global, not per cell.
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
    // A page without cells skips the relayout; the cells are not restarted.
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

// A dark fill with 20-pixel strips along the right and bottom edges.
void CLiveDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x1B, 0x1C, 0x20));
    const QColor strip(120, 160, 239);
    p.fillRect(QRect(width() - 20, 0, 20, height()), strip);
    p.fillRect(QRect(0, height() - 20, width(), 20), strip);
}
