/*
 * Draws the single map picture through a translate-and-scale transform and keeps camera icon child
 * widgets placed over it. The picture's offset is m_ptMargin plus m_ptDrag, the stored margin plus
 * any pan in progress. Each zoom, pan step, resize and load repositions the icons from their
 * picture coordinates through PlaceIcons. Icon moves and drops convert back with CanvasToPicture
 * before the row is stored. Zoom and margins are written to the parameter table after a 400 ms
 * pause and at destruction, and read back in the constructor, while a 500 ms timer turns icon
 * alarms on and off from engine motion counts.
 */
#include "emap/MapWnd.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/lang/Language.h"
#include "core/log/Trace.h"
#include "core/text/Utf8.h"
#include "emap/CameraIconWnd.h"
#include "emap/MapGeometry.h"
#include "emap/MapLock.h"
#include "emap/MapPicture.h"
#include "live/EngineLink.h"
#include "users/log/LogWriter.h"
#include "users/rights/UserRights.h"

namespace {
// Milliseconds an alarm stays lit after its last trigger. The value is shared by every canvas, and
// SetAlarmHoldMs changes it.
int g_nAlarmHoldMs = 5000;

void CopyText(char* dst, std::size_t size, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The UTF-8 bytes go into a fixed char buffer of size bytes; cutting them to fit is left to
    // Utf8CopyCut.
    Utf8CopyCut(dst, int(size), std::string_view(utf8.constData(), std::size_t(utf8.size())));
}
}  // namespace

void CMapWnd::SetAlarmHoldMs(int ms) {
    g_nAlarmHoldMs = ms;
}

CMapWnd::CMapWnd(QWidget* parent) : QWidget(parent) {
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_Clock.start();
    // The saved view is read before any picture loads, so the first LoadMapImage keeps the zoom
    // and margin of the last session.
    RestoreView();
    m_pAlarmPoll = new QTimer(this);
    m_pAlarmPoll->setInterval(500);
    connect(m_pAlarmPoll, &QTimer::timeout, this, &CMapWnd::PollAlarms);
    m_pAlarmPoll->start();
    m_pSaveView = new QTimer(this);
    // The save timer is single-shot, so each SaveViewSoon restarts the 400 ms wait.
    m_pSaveView->setSingleShot(true);
    m_pSaveView->setInterval(400);
    connect(m_pSaveView, &QTimer::timeout, this, &CMapWnd::SaveView);
}

CMapWnd::~CMapWnd() {
    // Stores the view at once, which also stops a pending delayed save, then every icon's row,
    // before closing previews.
    SaveView();
    SaveAllIcons();
    ClosePreviews();
}

// ---------------------------------------------------------------------------------------------
// Picture

int CMapWnd::LoadMapImage(const QString& path) {
    // Paths are cut to 519 characters, and a pan in progress is dropped. The zoom and margin are
    // kept, unlike in SetMapImage. The repaint is requested before the null check, so a failed
    // load shows the dark empty canvas. Icons are placed only on success.
    m_wszPath = path.left(519);
    m_ptDrag = QPointF();
    m_Image = emap::LoadMapPicture(m_wszPath);
    update();
    if (m_Image.isNull()) {
        TraceA(1, "Load Image Failed.");
        return 0;
    }
    PlaceIcons();
    return 1;
}

int CMapWnd::SetMapImage(const QString& path) {
    // Zoom 1 and a zero margin are stored at once, before loading. A new picture therefore starts
    // at the top-left at actual size, even if its load fails.
    m_Image = QImage();
    m_dZoom = 1.0;
    m_ptMargin = QPointF();
    SaveView();
    return LoadMapImage(path);
}

void CMapWnd::ClearImage() {
    m_Image = QImage();
    update();
}

QPointF CMapWnd::PictureSize() const {
    // Size of the picture on the canvas, with x as width and y as height: 800x600 at zoom 1.25
    // gives 1000x750.
    return QPointF(m_Image.width() * m_dZoom, m_Image.height() * m_dZoom);
}

// ---------------------------------------------------------------------------------------------
// Zoom: the picture is never rescaled; the paint transform carries the zoom.

bool CMapWnd::Scale(double factor) {
    // The margin scales with the zoom, so picture points keep their place relative to the canvas
    // origin: a margin of (-100,-40) zoomed in by 1.25 becomes (-125,-50). Limits are checked by
    // ZoomIn and ZoomOut, not here.
    m_dZoom *= factor;
    m_ptMargin *= factor;
    PlaceIcons();
    SaveViewSoon();
    update();
    return true;
}

bool CMapWnd::ZoomIn() {
    // Without a picture, or at the zoom limit, nothing changes, so the wheel stops there.
    if (!HasImage() || !emap::CanZoomIn(m_dZoom)) {
        return false;
    }
    return Scale(emap::kZoomInFactor);
}

bool CMapWnd::ZoomOut() {
    if (!HasImage() || !emap::CanZoomOut(m_dZoom)) {
        return false;
    }
    return Scale(emap::kZoomOutFactor);
}

bool CMapWnd::ResetZoom() {
    if (!HasImage()) {
        return false;
    }
    // The margin is divided by the old zoom: (-250,-100) at zoom 2.5 becomes (-100,-40) at zoom 1,
    // matching Scale's rule in reverse.
    m_ptMargin /= m_dZoom;
    m_dZoom = 1.0;
    m_ptDrag = QPointF();
    PlaceIcons();
    SaveViewSoon();
    update();
    return true;
}

void CMapWnd::SaveViewSoon() {
    m_pSaveView->start();
}

void CMapWnd::SaveView() {
    m_pSaveView->stop();
    // This write stops a pending delayed save. The zoom goes through ZoomToParam as an int, and
    // the margins are rounded to whole pixels.
    DbSetParamInt(kParamMapZoom, emap::ZoomToParam(m_dZoom));
    DbSetParamInt(kParamMapXMargin, int(std::lround(m_ptMargin.x())));
    DbSetParamInt(kParamMapYMargin, int(std::lround(m_ptMargin.y())));
}

void CMapWnd::RestoreView() {
    int zoom = 1000, x = 0, y = 0;
    // The defaults apply when a parameter is absent; ZoomFromParam turns the stored int back into
    // a factor.
    DbGetParamInt(kParamMapZoom, &zoom, 1000);
    DbGetParamInt(kParamMapXMargin, &x, 0);
    DbGetParamInt(kParamMapYMargin, &y, 0);
    m_dZoom = emap::ZoomFromParam(zoom);
    m_ptMargin = QPointF(x, y);
}

// ---------------------------------------------------------------------------------------------
// Painting and panning

void CMapWnd::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // A missing or zero-sized picture leaves a dark canvas only.
    if (m_Image.isNull() || m_Image.width() == 0 || m_Image.height() == 0) {
        p.fillRect(rect(), QColor(32, 32, 32));
        return;
    }
    const QPointF off = Offset();
    const QRectF picture(off, QSizeF(PictureSize().x(), PictureSize().y()));
    p.save();
    // Painting is clipped to the exposed area, and picture pixel (x,y) lands at off + zoom*(x,y).
    // Smoothing is used only when shrinking.
    p.setClipRect(e->rect());
    p.translate(off);
    p.scale(m_dZoom, m_dZoom);
    if (m_dZoom < 1.0) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    p.drawImage(QPointF(0, 0), m_Image);
    p.restore();
    // WA_OpaquePaintEvent is set, so every pixel outside the picture must be filled here. A canvas
    // 900 wide with the picture's right edge at 700.4 gets grey from 701 to 900. Clamping to 0
    // handles an edge panned off the canvas.
    const QColor grey(128, 128, 128);
    const int right = int(std::ceil(picture.right()));
    const int bottom = int(std::ceil(picture.bottom()));
    if (right < width()) {
        p.fillRect(QRect(std::max(0, right), 0, width() - std::max(0, right), height()), grey);
    }
    if (bottom < height()) {
        p.fillRect(QRect(0, std::max(0, bottom), width(), height() - std::max(0, bottom)), grey);
    }
    if (picture.left() > 0) {
        p.fillRect(QRectF(0, 0, picture.left(), height()), grey);
    }
    if (picture.top() > 0) {
        p.fillRect(QRectF(0, 0, width(), picture.top()), grey);
    }
}

void CMapWnd::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // A press on the canvas itself clears icon focus and starts a pan from this point.
        FocusIcon(nullptr);
        m_bPanning = true;
        m_ptPanStart = e->position().toPoint();
        m_ptDrag = QPointF();
        setCursor(Qt::ClosedHandCursor);
    }
    QWidget::mousePressEvent(e);
}

void CMapWnd::mouseMoveEvent(QMouseEvent* e) {
    if (!m_bPanning) {
        return;
    }
    // d is the total movement since the press. On an axis where the picture fits inside the
    // canvas, the margin is forced to 0. The margin itself stays unchanged until release; only
    // m_ptDrag follows the mouse, from ClampDragAxis.
    const QPoint d = e->position().toPoint() - m_ptPanStart;
    const QPointF size = PictureSize();
    if (size.x() <= width()) {
        m_ptMargin.setX(0);
    }
    if (size.y() <= height()) {
        m_ptMargin.setY(0);
    }
    m_ptDrag = QPointF(emap::ClampDragAxis(m_ptMargin.x(), d.x(), size.x(), width()),
                       emap::ClampDragAxis(m_ptMargin.y(), d.y(), size.y(), height()));
    PlaceIcons();
    update();
}

void CMapWnd::mouseReleaseEvent(QMouseEvent* e) {
    // Only the left button's release ends a pan. The drag is folded into the margin and stored
    // after the pause.
    if (!m_bPanning || e->button() != Qt::LeftButton) {
        return;
    }
    m_bPanning = false;
    unsetCursor();
    m_ptMargin += m_ptDrag;
    m_ptDrag = QPointF();
    SaveViewSoon();
}

void CMapWnd::wheelEvent(QWheelEvent* e) {
    // Only the sign of the vertical wheel delta counts. The event is accepted either way, so it
    // does not reach the parent.
    if (e->angleDelta().y() > 0) {
        ZoomIn();
    } else if (e->angleDelta().y() < 0) {
        ZoomOut();
    }
    e->accept();
}

void CMapWnd::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    QAction* lock = menu.addAction(QStringLiteral("&Lock"));
    // Each item is checkable, and only the one matching the current lock state is checked. Closing
    // the menu without a choice leaves the lock as it was, and the signal carries the state read
    // back after setting it.
    lock->setProperty("cmdId", 32845u);
    lock->setCheckable(true);
    lock->setChecked(emap::IsMapLocked());
    QAction* unlock = menu.addAction(QStringLiteral("&Unlock"));
    unlock->setProperty("cmdId", 32846u);
    unlock->setCheckable(true);
    unlock->setChecked(!emap::IsMapLocked());
    TranslateMenu(&menu, QStringLiteral("MAPPOPMENULOCK"));
    QAction* chosen = menu.exec(e->globalPos());
    if (chosen == lock || chosen == unlock) {
        emap::SetMapLocked(chosen == lock);
        emit lockChanged(emap::IsMapLocked());
    }
}

void CMapWnd::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    PlaceIcons();
}

// ---------------------------------------------------------------------------------------------
// Icons

void CMapWnd::PlaceIcons() {
    // Positions come from each icon's picture coordinates with the current zoom and the offset,
    // including any drag in progress.
    const QPointF off = Offset();
    for (CCameraIconWnd* icon : m_Icons) {
        icon->move(emap::PictureToCanvas(icon->m_ptPicture, m_dZoom, off).toPoint());
    }
}

void CMapWnd::LoadIcons() {
    // Existing icons are deleted first. If the rows cannot be read, the canvas is left without
    // icons. Each label is the row's name, else the camera's IP, and a status is set only when the
    // camera record is found.
    for (CCameraIconWnd* icon : m_Icons) {
        delete icon;
    }
    m_Icons.clear();
    MapCameraRecord* rows = nullptr;
    int count = 0;
    if (DbGetMapCameras(&rows, &count) != 0) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        CameraRecord camera{};
        const bool known = DbGetCameraById(rows[i].cameraid, &camera) == 0;
        QString text = QString::fromUtf8(rows[i].name);
        if (text.isEmpty()) {
            text = QString::fromUtf8(camera.ip);
        }
        auto* icon = new CCameraIconWnd(text, this);
        icon->m_nCameraId = rows[i].cameraid;
        icon->m_nRowId = rows[i].id;
        icon->m_ptPicture = QPointF(rows[i].xpos, rows[i].ypos);
        if (known) {
            icon->SetStatusText(camera.status);
        }
        icon->show();
        m_Icons.push_back(icon);
    }
    delete[] rows;
    PlaceIcons();
}

void CMapWnd::SaveIcon(CCameraIconWnd* icon) {
    // A row id of 0 or less means the icon was never stored, so the row is inserted and its new id
    // kept for later updates. A failed insert leaves the id unchanged, so the next save tries the
    // insert again. Positions are rounded to whole picture pixels, so 120.6 becomes 121.
    MapCameraRecord row{};
    row.id = icon->m_nRowId;
    row.mapid = 0;
    row.cameraid = icon->m_nCameraId;
    row.xpos = int(std::lround(icon->m_ptPicture.x()));
    row.ypos = int(std::lround(icon->m_ptPicture.y()));
    CopyText(row.name, sizeof row.name, icon->Text());
    const bool insert = icon->m_nRowId <= 0;
    if (DbSaveMapCamera(&row, insert ? 1 : 0) != 0) {
        TraceA(1, "Map icon of camera %d not stored.", icon->m_nCameraId);
        return;
    }
    if (insert) {
        icon->m_nRowId = row.id;
    }
}

void CMapWnd::SaveAllIcons() {
    for (CCameraIconWnd* icon : m_Icons) {
        SaveIcon(icon);
    }
}

CCameraIconWnd* CMapWnd::FindIcon(int cameraId) const {
    for (CCameraIconWnd* icon : m_Icons) {
        if (icon->m_nCameraId == cameraId) {
            return icon;
        }
    }
    return nullptr;
}

CCameraIconWnd* CMapWnd::FocusedIcon() const {
    for (CCameraIconWnd* icon : m_Icons) {
        if (icon->IsFocused()) {
            return icon;
        }
    }
    return nullptr;
}

void CMapWnd::FocusIcon(CCameraIconWnd* focused) {
    // Focuses exactly the given icon; nullptr unfocuses every icon.
    for (CCameraIconWnd* icon : m_Icons) {
        icon->SetFocused(icon == focused);
    }
}

void CMapWnd::IconMoved(CCameraIconWnd* icon) {
    // The icon's widget top-left is converted back to picture coordinates before storing.
    icon->m_ptPicture = emap::CanvasToPicture(QPointF(icon->pos()), m_dZoom, Offset());
    SaveIcon(icon);
    update();
}

CCameraIconWnd* CMapWnd::DropCamera(int cameraId, const QPoint& globalPoint) {
    const QPoint local = mapFromGlobal(globalPoint);
    // A camera that already has an icon gets that icon moved, not a second one. A new icon is
    // labelled with the device name. Either way the icon is raised and stored at once.
    CCameraIconWnd* icon = FindIcon(cameraId);
    if (icon == nullptr) {
        DeviceRecord device{};
        DbGetDeviceByCameraId(cameraId, &device);
        icon = new CCameraIconWnd(QString::fromUtf8(device.name), this);
        icon->m_nCameraId = cameraId;
        CameraRecord camera{};
        if (DbGetCameraById(cameraId, &camera) == 0) {
            icon->SetStatusText(camera.status);
        }
        m_Icons.push_back(icon);
        icon->show();
    }
    icon->m_ptPicture = emap::CanvasToPicture(QPointF(local), m_dZoom, Offset());
    icon->move(local);
    icon->raise();
    SaveIcon(icon);
    update();
    return icon;
}

void CMapWnd::DeleteSelectedIcon() {
    // Only when CheckUserRights answers 1. Every map row of that camera is deleted and logged. The
    // icon leaves the list at once and is hidden, and its deletion is left to the event loop.
    if (CheckUserRights(this) != 1) {
        return;
    }
    CCameraIconWnd* icon = FocusedIcon();
    if (icon == nullptr) {
        ShowPrompt(this, PromptText(500001, "Please select a hot."));
        return;
    }
    icon->ClosePreview();
    if (ShowPrompt(this, PromptText(500012, "Are you sure to delete the hot?"), true) != 1) {
        return;
    }
    DbDeleteMapCamerasByCameraId(icon->m_nCameraId);
    GetLogWriter().WriteLog(kLogTypeEvent, kLogEventDelete, kLogObjectCameraIcon,
                            icon->Text().toUtf8().constData(), nullptr);
    m_Icons.erase(std::find(m_Icons.begin(), m_Icons.end(), icon));
    icon->deleteLater();
    icon->hide();
    update();
}

void CMapWnd::RemoveIcon(int cameraId) {
    // The camera's rows are deleted even when it has no icon on this canvas.
    DbDeleteMapCamerasByCameraId(cameraId);
    if (CCameraIconWnd* icon = FindIcon(cameraId)) {
        icon->ClosePreview();
        m_Icons.erase(std::find(m_Icons.begin(), m_Icons.end(), icon));
        delete icon;
        update();
    }
}

void CMapWnd::RemoveAllIcons() {
    // The database is not touched here.
    for (CCameraIconWnd* icon : m_Icons) {
        icon->ClosePreview();
        delete icon;
    }
    m_Icons.clear();
    update();
}

void CMapWnd::SetIconText(int cameraId, const QString& text) {
    if (CCameraIconWnd* icon = FindIcon(cameraId)) {
        icon->SetText(text);
        SaveIcon(icon);
    }
}

void CMapWnd::SetIconStatus(int cameraId, const char* status) {
    if (CCameraIconWnd* icon = FindIcon(cameraId)) {
        icon->SetStatusText(status);
    }
}

void CMapWnd::SetIconAlarm(int cameraId) {
    if (CCameraIconWnd* icon = FindIcon(cameraId)) {
        // Only cameras with an icon get an alarm. The deadline is now plus the hold time, and an
        // extra poll 10 ms after the deadline turns the alarm off without waiting for the 500 ms
        // timer. With a 5000 ms hold and a trigger at 12000 on the clock, the deadline is 17000
        // and the poll at 17010 clears it.
        m_AlarmUntil[cameraId] = m_Clock.elapsed() + g_nAlarmHoldMs;
        icon->SetAlarm(true);
        QTimer::singleShot(g_nAlarmHoldMs + 10, this, &CMapWnd::PollAlarms);
    }
}

void CMapWnd::PollAlarms() {
    // Motion pushes the deadline forward. A deadline at or before now is erased, and SetAlarm is
    // called only when the icon's state changes.
    const qint64 now = m_Clock.elapsed();
    for (CCameraIconWnd* icon : m_Icons) {
        const int id = icon->m_nCameraId;
        // A camera reporting motion keeps its alarm; the counter is only read here, the views
        // and popups that show the camera consume it.
        if (CIpCamera* cam = live::eng::GetIpCamera(id); cam != nullptr && live::eng::MotionCount(cam) > 0) {
            m_AlarmUntil[id] = now + g_nAlarmHoldMs;
        }
        auto it = m_AlarmUntil.find(id);
        const bool on = it != m_AlarmUntil.end() && it->second > now;
        if (it != m_AlarmUntil.end() && !on) {
            m_AlarmUntil.erase(it);
        }
        if (icon->IsAlarm() != on) {
            icon->SetAlarm(on);
        }
    }
}

void CMapWnd::ClosePreviews() {
    // Closes the preview of every icon; the icons themselves stay.
    for (CCameraIconWnd* icon : m_Icons) {
        icon->ClosePreview();
    }
}
