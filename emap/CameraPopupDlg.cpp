/*
 * Implements the camera popup window, which has two static entry points: previews owned by a map
 * icon and alarm popups with no owner. Alarm popups are recorded in a function-local list of
 * guarded pointers. That list sets the cascade position, answers AlarmPopups and drives the
 * release of held popups. Each popup runs two QObject timers, one for the red border and one for
 * the per-second countdown. One shared watch timer polls for the end of a modal dialog while any
 * popup is held. Every close path goes through ClosePopup: it marks the popup closed, stops the
 * timers, releases the camera, notifies the owner icon or the receiver, then deletes the popup
 * later.
 */
#include "emap/CameraPopupDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>
#include <QToolButton>
#include <algorithm>

#include "core/db/Db.h"
#include "core/log/Trace.h"
#include "core/messages/Messages.h"
#include "core/schedule/ScheduleModel.h"
#include "core/services/Globals.h"
#include "emap/CameraIconWnd.h"
#include "emap/MapGeometry.h"
#include "live/EngineLink.h"
#include "live/LiveDlg.h"
#include "live/StreamUrl.h"
#include "live/VideoWnd.h"
#include "live/audio/AlarmSound.h"
#include "users/log/LogWriter.h"

namespace {

// Defaults for all popups; SetTimings replaces them, and the new values take effect the next time
// a timer is started.
int g_nAlarmMs = 5000;
int g_nSecondMs = 1000;
// The stream a popup shows: the sub stream (the video window's stream mode 1).
constexpr int kSubStream = 1;

// Entries become null when their popup is deleted; PruneAlarmList, run from AlarmPopups, drops
// those null entries.
std::vector<QPointer<CCameraPopupDlg>>& AlarmList() {
    static std::vector<QPointer<CCameraPopupDlg>> list;
    return list;
}

// One watch timer is shared by all held popups and parented to the application object.
QPointer<QTimer>& HoldWatch() {
    static QPointer<QTimer> watch;
    return watch;
}

void PruneAlarmList() {
    auto& list = AlarmList();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const QPointer<CCameraPopupDlg>& p) { return p.isNull(); }),
               list.end());
}

// A 16 x 15 pin glyph: upright with a red head when pinned, tilted and grey otherwise.
QPixmap PinPixmap(bool pinned) {
    QPixmap pm(16, 15);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(230, 230, 230), 1.5));
    p.setBrush(pinned ? QColor(230, 60, 50) : QColor(90, 90, 90));
    if (pinned) {
        p.drawEllipse(QPointF(8, 5), 4, 4);
        p.drawLine(QPointF(8, 9), QPointF(8, 14));
    } else {
        p.drawEllipse(QPointF(6, 7), 4, 4);
        p.drawLine(QPointF(9, 10), QPointF(14, 14));
    }
    return pm;
}

// The engine camera of a camera row, made when the engine does not hold it yet; its sub stream
// is opened then, with the credentials and transport of the live profile.
CIpCamera* PreviewCamera(const CameraRecord& row, const char* deviceName) {
    namespace eng = live::eng;
    CIpCamera* cam = eng::GetIpCamera(row.id);
    if (cam != nullptr) {
        return cam;
    }
    cam = eng::AddIpCamera(row.id, deviceName, row.ip, live::IsType(row, live::kCameraTypeP2P));
    if (cam == nullptr) {
        return nullptr;
    }
    eng::InitP2pCam(cam, row.ip, row.username, row.password);
    // Example: an index of 1 gives 1 * 300 + 300 = 600 seconds.
    eng::SetMaxFileSec(cam, DbGetRecordLengthIndex() * 300 + 300);
    eng::SetSmoothStream(cam, g_nSmoothMode.load());
    ProfileRecord profile{};
    profile.cameraid = row.id;
    DbGetLiveProfile(&profile);
    // The URL is limited to 255 bytes of UTF-8; with an empty URL no stream is opened, but the
    // camera is still returned.
    const std::string url = CLiveDlg::BuildStreamUrl(row, profile).toUtf8().left(255).toStdString();
    if (!url.empty()) {
        eng::OpenSubStreamVideo(cam, url, g_bD3DOutput.load() != 0);
    }
    return cam;
}

}  // namespace

void CCameraPopupDlg::SetTimings(int alarmMs, int secondMs) {
    g_nAlarmMs = alarmMs;
    g_nSecondMs = secondMs;
}

CCameraPopupDlg* CCameraPopupDlg::OpenPreview(CCameraIconWnd* icon) {
    if (icon == nullptr) {
        return nullptr;
    }
    CameraRecord row{};
    if (DbGetCameraById(icon->m_nCameraId, &row) != 0) {
        TraceA(1, "Map preview: camera %d not found.", icon->m_nCameraId);
        return nullptr;
    }
    DeviceRecord device{};
    DbGetDeviceByCameraId(row.id, &device);
    // The icon is the owner and its top-level window the parent, so the popup gets the Qt::Tool
    // flag.
    auto* popup = new CCameraPopupDlg(icon, icon->window());
    popup->m_nCameraId = row.id;
    popup->setWindowTitle(icon->Text());
    popup->SetWindowSize(kSmallW, kSmallH);
    // Opens just right of the icon, level with its top edge.
    popup->move(icon->mapToGlobal(QPoint(icon->width(), 0)));
    popup->show();
    popup->SetCamera(PreviewCamera(row, device.name));
    return popup;
}

CCameraPopupDlg* CCameraPopupDlg::OpenAlarmPopup(int cameraId, int autoCloseSeconds, QObject* closedReceiver,
                                                 QWidget* parent) {
    // Unlike OpenPreview, this never creates the engine camera.
    CIpCamera* cam = live::eng::GetIpCamera(cameraId);
    if (cam == nullptr) {
        // A popup without a picture would only stand in the way.
        TraceA(1, "OnAlarm IPC is NULL.");
        return nullptr;
    }
    // An alarm that was queued before the open popup took the camera's pictures finds it here.
    for (CCameraPopupDlg* open : AlarmPopups()) {
        if (open->m_nCameraId == cameraId) {
            open->OnCellAlarm(nullptr, cameraId);
            // The popup already open for this camera takes the new alarm, so no second popup is
            // opened for it.
            return open;
        }
    }
    auto* popup = new CCameraPopupDlg(nullptr, parent);
    popup->m_nCameraId = cameraId;
    popup->m_pClosedReceiver = closedReceiver;
    // The popup appears without taking the keyboard focus from the window the user works in.
    popup->setAttribute(Qt::WA_ShowWithoutActivating);
    DeviceRecord device{};
    DbGetDeviceByCameraId(cameraId, &device);
    popup->m_strName = QString::fromUtf8(device.name);
    popup->setWindowTitle(popup->m_strName);
    popup->SetWindowSize(kSmallW, kSmallH);
    QScreen* screen = parent != nullptr && parent->screen() != nullptr ? parent->screen()
                                                                       : QGuiApplication::primaryScreen();
    // Without any screen, a fixed 1280 x 800 area is used.
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // The cascade index counts every live entry in the list, including closed popups whose
    // deletion is still pending.
    popup->move(emap::CascadePosition(int(AlarmList().size()), popup->frameSize(), area));
    AlarmList().emplace_back(popup);
    // The countdown is set before Hold, so a held popup keeps its seconds and Release can restart
    // it.
    popup->StartAutoClose(autoCloseSeconds);
    // Over a modal dialog it would cover the fields the user works in and, blocked by the
    // dialog, could not even be closed: it waits out of sight.
    if (QApplication::activeModalWidget() != nullptr) {
        popup->Hold();
    } else {
        popup->show();
    }
    popup->SetCamera(cam);
    // The motion that raised the popup was taken from the camera: it is this popup's alarm, with
    // its log row, whether or not more motion follows.
    popup->OnCellAlarm(nullptr, cameraId);
    return popup;
}

std::vector<CCameraPopupDlg*> CCameraPopupDlg::AlarmPopups() {
    // Entries stay in insertion order, oldest first; closed popups awaiting deletion are left out.
    PruneAlarmList();
    std::vector<CCameraPopupDlg*> out;
    for (const auto& p : AlarmList()) {
        if (!p->m_bClosed) {
            out.push_back(p.data());
        }
    }
    return out;
}

void CCameraPopupDlg::CloseAlarmPopups() {
    // Iterates a copy; ClosePopup only marks each popup closed and defers its deletion.
    for (CCameraPopupDlg* p : AlarmPopups()) {
        p->ClosePopup();
    }
}

CCameraPopupDlg::CCameraPopupDlg(CCameraIconWnd* owner, QWidget* parent)
    : QDialog(parent, owner != nullptr ? Qt::Tool : Qt::Window | Qt::WindowStaysOnTopHint),
      m_pOwner(owner),
      m_bHasOwner(owner != nullptr) {
    setObjectName(QStringLiteral("CameraPopup"));
    setProperty("ctrlId", 256u);
    setModal(false);
    m_pVideoWnd = new CVideoWnd(this);
    // The filter routes double clicks on the video window to the size toggle.
    m_pVideoWnd->installEventFilter(this);
    // Only alarm popups get the pin.
    if (!m_bHasOwner) {
        m_pPin = new QToolButton(this);
        m_pPin->setProperty("ctrlId", 1262u);
        m_pPin->setCheckable(true);
        m_pPin->setAutoRaise(true);
        m_pPin->setIcon(PinPixmap(false));
        m_pPin->setGeometry(0, 0, kPinSize, kPinSize - 1);
        connect(m_pPin, &QToolButton::toggled, this, [this](bool on) { SetPinned(on); });
    }
    setStyleSheet(QStringLiteral("QDialog#CameraPopup { background: rgb(27, 28, 32); }"));
}

CCameraPopupDlg::~CCameraPopupDlg() {
    // A popup deleted without ClosePopup still cleans up, but in this path the closed receiver is
    // not notified.
    if (!m_bClosed) {
        StopTimers();
        ReleaseCamera();
        if (m_pOwner != nullptr) {
            m_pOwner->ForgetPreview();
        }
    }
}

void CCameraPopupDlg::SetCamera(CIpCamera* camera) {
    m_pCamera = camera;
    if (camera == nullptr) {
        return;
    }
    // The id read from the engine camera overrides the one the caller stored.
    m_nCameraId = live::eng::CameraId(camera);
    // A camera that a cell already shows keeps its cell: this window listens alongside it.
    if (live::eng::HasPrimaryCallback(camera)) {
        m_bExtraViewer = true;
        m_pVideoWnd->AttachViewer(camera);
        return;
    }
    // Example tag: "popup:7" for camera 7.
    const QByteArray tag = QByteArray("popup:") + QByteArray::number(m_nCameraId);
    m_pVideoWnd->StartLive(tag.constData(), camera, false);
    m_pVideoWnd->SelectStream(kSubStream, false);
}

void CCameraPopupDlg::SetWindowSize(int width, int height) {
    // Large exactly when the width is at least 640.
    m_bLarge = width >= kLargeW;
    // Alarm popups get an extra kPinSize rows for the pin strip: 320 x 180 becomes 320 x 198.
    resize(width, height + (m_bHasOwner ? 0 : kPinSize));
    update();
}

void CCameraPopupDlg::StartAutoClose(int seconds) {
    // Example: 2 seconds is raised to 5.
    m_nCountdown = std::max(5, seconds);
    ShowCountdown();
    StartCountdownTimers();
}

void CCameraPopupDlg::ShowCountdown() {
    // Example: "Door (12)", or just "12" when the name is empty.
    setWindowTitle(m_strName.isEmpty() ? QString::number(m_nCountdown)
                                       : QStringLiteral("%1 (%2)").arg(m_strName).arg(m_nCountdown));
}

void CCameraPopupDlg::Hold() {
    if (m_bHeld || m_bClosed) {
        return;
    }
    m_bHeld = true;
    // Only the countdown pauses; the alarm border timer keeps running.
    if (m_nCountdownTimer != 0) {
        killTimer(m_nCountdownTimer);
        m_nCountdownTimer = 0;
    }
    hide();
    // Qt tells a window when a modal dialog blocks it, but not reliably a hidden one when it
    // ends: a light look at the modal dialog runs while anything is held.
    QPointer<QTimer>& watch = HoldWatch();
    // The watch is created once and made again only if it has been destroyed.
    if (watch.isNull()) {
        watch = new QTimer(QCoreApplication::instance());
        watch->setInterval(200);
        QObject::connect(watch.data(), &QTimer::timeout, [] { ReleaseHeldPopups(); });
    }
    watch->start();
}

void CCameraPopupDlg::Release() {
    if (!m_bHeld || m_bClosed) {
        return;
    }
    m_bHeld = false;
    show();
    // A pinned popup stays without a countdown; a count of 0 has nothing left to run.
    if (!IsPinned() && m_nCountdown > 0) {
        StartCountdownTimers();
    }
}

void CCameraPopupDlg::ReleaseHeldPopups() {
    // Nothing is released while any modal widget is still active.
    if (QApplication::activeModalWidget() != nullptr) {
        return;
    }
    for (CCameraPopupDlg* p : AlarmPopups()) {
        p->Release();
    }
    // After one release pass the watch stops; the next Hold starts it again.
    if (!HoldWatch().isNull()) {
        HoldWatch()->stop();
    }
}

void CCameraPopupDlg::StartCountdownTimers() {
    // One timer counts the seconds and closes at 0, so the title and the close never disagree
    // about the time left, also when a busy event loop drops a tick.
    if (m_nCountdownTimer != 0) {
        killTimer(m_nCountdownTimer);
    }
    m_nCountdownTimer = startTimer(g_nSecondMs);
}

bool CCameraPopupDlg::IsPinned() const {
    // Previews have no pin, so they are never pinned.
    return m_pPin != nullptr && m_pPin->isChecked();
}

void CCameraPopupDlg::SetPinned(bool pinned) {
    if (m_pPin == nullptr) {
        return;
    }
    if (m_pPin->isChecked() != pinned) {
        m_pPin->setChecked(pinned);  // comes back here through toggled
        return;
    }
    m_pPin->setIcon(PinPixmap(pinned));
    if (pinned) {
        if (m_nCountdownTimer != 0) {
            killTimer(m_nCountdownTimer);
            m_nCountdownTimer = 0;
        }
    } else if (m_nCountdown > 0 && !m_bHeld) {
        StartCountdownTimers();
    }
}

void CCameraPopupDlg::StopTimers() {
    for (int* t : {&m_nAlarmTimer, &m_nCountdownTimer}) {
        if (*t != 0) {
            killTimer(*t);
            *t = 0;
        }
    }
}

void CCameraPopupDlg::ReleaseCamera() {
    if (m_pCamera == nullptr) {
        return;
    }
    // An extra viewer only detaches; otherwise the sub stream and the live view are both stopped.
    if (m_bExtraViewer) {
        m_pVideoWnd->DetachViewer();
    } else {
        m_pVideoWnd->StopLiveVideo(kSubStream, false);
        m_pVideoWnd->StopLive();
    }
    m_pCamera = nullptr;
}

void CCameraPopupDlg::ClosePopup() {
    if (m_bClosed) {
        return;
    }
    m_bClosed = true;
    StopTimers();
    // Kept before ReleaseCamera nulls the member, so the receiver gets the engine camera.
    CIpCamera* cam = m_pCamera;
    ReleaseCamera();
    if (m_bHasOwner) {
        if (m_pOwner != nullptr) {
            m_pOwner->ForgetPreview();
        }
    } else if (m_pClosedReceiver != nullptr) {
        PostUwm(m_pClosedReceiver, UWM_ALARM_POPUP_CLOSED, 0, reinterpret_cast<LPARAM_T>(cam));
    }
    hide();
    // Deletion is deferred so callers still on the stack can return; m_bClosed makes the
    // destructor skip the cleanup already done.
    deleteLater();
}

void CCameraPopupDlg::closeEvent(QCloseEvent* e) {
    // The title-bar close takes the same path as every other close.
    e->accept();
    ClosePopup();
}

bool CCameraPopupDlg::event(QEvent* e) {
    // Only alarm popups are held; previews stay where they are.
    if (e->type() == QEvent::WindowBlocked && !m_bHasOwner) {
        // A modal dialog opened over the program: out of its way until it closes (after this
        // event, so the window list Qt walks meanwhile is not changed under it).
        QMetaObject::invokeMethod(this, &CCameraPopupDlg::Hold, Qt::QueuedConnection);
    }
    return QDialog::event(e);
}

void CCameraPopupDlg::customEvent(QEvent* e) {
    if (UwmMessageOf(e) == UWM_CELL_ALARM) {
        const auto* ev = static_cast<UwmEvent*>(e);
        // wParam carries the engine camera and lParam the camera id.
        OnCellAlarm(reinterpret_cast<CIpCamera*>(ev->WParam()), static_cast<int>(ev->LParam()));
        return;
    }
    QDialog::customEvent(e);
}

void CCameraPopupDlg::OnCellAlarm(CIpCamera* camera, int cameraId) {
    // Reports that arrive between the close and the deletion are ignored.
    if (m_bClosed) {
        return;
    }
    if (camera != nullptr) {
        // Null when called from OpenAlarmPopup, whose motion was already taken.
        live::eng::TakeMotion(camera);
    }
    AlarmRecord alarm{};
    alarm.cameraid = cameraId;
    // The sound plays on every report while audio is enabled; a return of 0 means the row was
    // read.
    if (DbGetAlarmByCameraId(&alarm) == 0 && alarm.enableaudio != 0) {
        live::PlayAlarmSound(alarm.soundtype);
    }
    // Only the first report of a run starts the border timer and writes the log row; the timer is
    // not restarted, so with 5000 ms, reports at 0 s and 3 s end the border at 5 s.
    if (!m_bAlarming) {
        m_nAlarmTimer = startTimer(g_nAlarmMs);
        TraceA(1, "==========MAP Alarm Camera:%d====", cameraId);
        DeviceRecord device{};
        DbGetDeviceByCameraId(cameraId, &device);
        GetLogWriter().WriteLog(kLogTypeAlarm, kLogEventMotion, kLogObjectCamera, device.name, nullptr);
    }
    m_bAlarming = true;
    update();
}

void CCameraPopupDlg::timerEvent(QTimerEvent* e) {
    const int id = e->timerId();
    if (id == m_nAlarmTimer) {
        killTimer(m_nAlarmTimer);
        m_nAlarmTimer = 0;
        m_bAlarming = false;
        update();
    } else if (id == m_nCountdownTimer) {
        // At 0 the timers stop and the close is queued, so it runs outside this timer event.
        m_nCountdown = std::max(0, m_nCountdown - 1);
        if (m_nCountdown == 0) {
            StopTimers();
            QMetaObject::invokeMethod(this, &CCameraPopupDlg::ClosePopup, Qt::QueuedConnection);
            return;
        }
        ShowCountdown();
    } else {
        QDialog::timerEvent(e);
    }
}

void CCameraPopupDlg::mouseDoubleClickEvent(QMouseEvent* e) {
    e->accept();
    // Toggles between 320 x 180 and 640 x 360, plus the pin strip on alarm popups.
    SetWindowSize(m_bLarge ? kSmallW : kLargeW, m_bLarge ? kSmallH : kLargeH);
}

bool CCameraPopupDlg::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_pVideoWnd && e->type() == QEvent::MouseButtonDblClick) {
        mouseDoubleClickEvent(static_cast<QMouseEvent*>(e));
        // Consumed, so the video window does not also handle the double click.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void CCameraPopupDlg::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    LayoutChildren();
}

void CCameraPopupDlg::LayoutChildren() {
    // A 1-pixel border stays free for the alarm colour.
    const int top = m_bHasOwner ? 1 : kPinSize;
    m_pVideoWnd->setGeometry(1, top, std::max(0, width() - 2), std::max(0, height() - top - 1));
}

void CCameraPopupDlg::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    QPainter p(this);
    p.setPen(m_bAlarming ? QColor(255, 0, 0) : QColor(80, 80, 80));
    // Shrinking the rect by one keeps the 1-pixel frame inside the widget: red while alarming,
    // grey otherwise.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
