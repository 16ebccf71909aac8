#pragma once

// Private messages between the program's windows and threads. Posting one delivers a UwmEvent
// (type QEvent::User + value) to the target; a send from the GUI thread is a direct call, from a
// worker a blocking queued call that gives up when the worker is told to stop.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>

enum : int {
    UWM_LIVE_FIRST_LOAD = 0x499,
    UWM_TREE_DROP = 0x500,
    UWM_CELL_START_VIDEO = 0x501,
    UWM_PLAY_SEGMENT = 0x502,
    UWM_RULER_ZOOM = 0x503,
    UWM_RULER_WINDOW = 0x504,
    UWM_TIMELINE_WHEEL = 0x505,
    UWM_ROW_TEMPLATE_CHANGED = 0x506,
    UWM_DEVICE_DELETED = 0x507,
    UWM_DEVICE_ADDED = 0x508,
    UWM_DEVICE_MODIFIED = 0x509,
    UWM_RECORD_ENABLE_CHANGED = 0x510,
    UWM_ALARM_ENABLE_CHANGED = 0x511,
    UWM_GROUP_ADDED = 0x512,
    UWM_GROUP_DELETED = 0x513,
    UWM_GROUP_RENAMED = 0x514,
    UWM_RESUME_LIVE = 0x600,
    UWM_SPACE_OK = 0x700,
    UWM_SPACE_LOW = 0x800,
    // The housekeeping worker: cameras a failed write keeps from recording (w = how many, 0 once
    // all record again; l = the failure).
    UWM_RECORD_WRITE_FAILED = 0x801,
    UWM_REMOVE_CAMERA = 0x900,
    UWM_APPLY_SCHEDULES = 0xA00,
    UWM_AUDIO_ICON = 0xB00,
    UWM_CELL_ALARM = 0xC00,
    UWM_CAMERA_STATUS = 0xD00,
    UWM_TIMELINE_END = 0xD02,
    UWM_ALARM_POPUP = 0xD04,
    UWM_ALARM_POPUP_CLOSED = 0xD05,
    // 0xD06 stays free: the PTZ panel loads the selected camera on its own worker, so no
    // message from the UI poll asks it to.
    UWM_DISCOVERY_DONE = 0xD07,  // a device search worker finished (w = search number)
    UWM_PTZ_RESULT = 0xD08,      // the PTZ worker has news for its panel (w = job kind)
    UWM_SHELL_OPEN = 0xD09,      // a folder or web page waits for the shell (GUI thread opens it)
    // The Live page's connection worker about one camera (l = camera id): its cells go into the
    // reconnecting state; its cells (and tours on it) start on the fresh stream (w = 1: with
    // sound); its cells show "Disconnect..." with the reason its engine camera gives.
    UWM_CELLS_RECONNECTING = 0xD30,
    UWM_CELLS_START_CAMERA = 0xD31,
    UWM_CELLS_DISCONNECTED = 0xD32,
    // The connection worker about one camera (l = camera id): its first failed open since it last
    // worked (w = the OpenFailure), and the open that ends that run. Once each, whatever the retries.
    UWM_CAMERA_LOST = 0xD33,
    UWM_CAMERA_BACK = 0xD34,
};

using WPARAM_T = std::intptr_t;
using LPARAM_T = std::intptr_t;

// One private message as an event. Receivers handle it in QObject::customEvent (or event()).
class UwmEvent : public QEvent {
public:
    UwmEvent(int message, WPARAM_T w, LPARAM_T l)
        : QEvent(static_cast<QEvent::Type>(QEvent::User + message)),
          m_nMessage(message),
          m_wParam(w),
          m_lParam(l) {}
    int Message() const { return m_nMessage; }
    WPARAM_T WParam() const { return m_wParam; }
    LPARAM_T LParam() const { return m_lParam; }

private:
    int m_nMessage;
    WPARAM_T m_wParam;
    LPARAM_T m_lParam;
};

// The message value of a private message event, or -1 for any other event.
int UwmMessageOf(const QEvent* e);

// Queues the message for the target's thread. Safe from any thread; a target that is gone by
// delivery time simply never sees it.
void PostUwm(QObject* target, int message, WPARAM_T w = 0, LPARAM_T l = 0);

// Delivers the message and waits until the target has handled it. From the target's own thread
// this is a direct call. From another thread it waits, polling 'stop' (may be null) so that a
// worker told to stop never hangs on a GUI thread that waits for it; returns false when it gave
// up or the target went away, true when the handler ran.
bool SendUwm(QObject* target, int message, WPARAM_T w = 0, LPARAM_T l = 0,
             const std::atomic<bool>* stop = nullptr);
