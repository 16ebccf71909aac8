// A small modeless window that shows one camera's sub stream. A map icon opens it as a preview
// (OpenPreview, at most one per icon); the live page's alarm poll opens it without an icon for a
// camera that no cell shows (OpenAlarmPopup: cascaded, auto-closing, with a pin that keeps it,
// titled with the camera's name and the seconds left). An alarm popup never stands over a modal
// dialog the user works in: while one is open, alarm popups are held out of sight, their
// countdown paused, and they come back when it closes.
// While the camera reports motion it plays the alarm sound, draws a red border and writes an
// alarm log row. The video window's frames arrive on engine threads and reach this window only
// through the video window's repaint and the private UWM_CELL_ALARM message. GUI thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <vector>

class CCameraIconWnd;
class CIpCamera;
class CVideoWnd;
class QToolButton;

class CCameraPopupDlg : public QDialog {
    Q_OBJECT
public:
    // Titles and sizes.
    static constexpr int kSmallW = 320, kSmallH = 180, kLargeW = 640, kLargeH = 360;
    static constexpr int kPinSize = 18;

    // The preview of a map icon: the camera's engine object is made and its sub stream opened
    // when needed. Null when the camera row cannot be read.
    static CCameraPopupDlg* OpenPreview(CCameraIconWnd* icon);
    // An alarm popup for a camera (no icon): cascaded below the earlier ones, closed after
    // autoCloseSeconds (at least 5) unless pinned. On close UWM_ALARM_POPUP_CLOSED (lParam the
    // engine camera) goes to closedReceiver. Null when the camera is unknown to the engine.
    static CCameraPopupDlg* OpenAlarmPopup(int cameraId, int autoCloseSeconds, QObject* closedReceiver,
                                           QWidget* parent = nullptr);
    // The alarm popups now open, oldest first.
    static std::vector<CCameraPopupDlg*> AlarmPopups();
    static void CloseAlarmPopups();

    explicit CCameraPopupDlg(CCameraIconWnd* owner, QWidget* parent = nullptr);
    ~CCameraPopupDlg() override;

    void SetCamera(CIpCamera* camera);
    void SetWindowSize(int width, int height);
    void StartAutoClose(int seconds);
    // Closes the window: timers stop, the video window lets go of the camera, the owner icon
    // forgets its popup or the receiver hears of it; the object deletes itself.
    void ClosePopup();

    CVideoWnd* VideoWnd() const { return m_pVideoWnd; }
    CIpCamera* Camera() const { return m_pCamera; }
    int CameraId() const { return m_nCameraId; }
    bool IsAlarming() const { return m_bAlarming; }
    bool IsLarge() const { return m_bLarge; }
    int Countdown() const { return m_nCountdown; }
    bool IsPinned() const;
    // Out of sight while a modal dialog is open.
    bool IsHeld() const { return m_bHeld; }
    QToolButton* PinButton() const { return m_pPin; }
    void SetPinned(bool pinned);

    // Milliseconds of the red border after a motion report and of one countdown step (tests
    // shorten them).
    static void SetTimings(int alarmMs, int secondMs);

protected:
    bool event(QEvent* e) override;
    void customEvent(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void OnCellAlarm(CIpCamera* camera, int cameraId);
    void LayoutChildren();
    void StopTimers();
    void StartCountdownTimers();
    void ReleaseCamera();
    void ShowCountdown();
    void Hold();
    void Release();
    static void ReleaseHeldPopups();

    QPointer<CCameraIconWnd> m_pOwner;
    bool m_bHasOwner = false;
    QPointer<QObject> m_pClosedReceiver;
    CVideoWnd* m_pVideoWnd = nullptr;
    QToolButton* m_pPin = nullptr;
    CIpCamera* m_pCamera = nullptr;
    int m_nCameraId = 0;
    bool m_bExtraViewer = false;  // the camera shows in a cell too: this window only listens
    bool m_bLarge = false;
    bool m_bAlarming = false;
    bool m_bClosed = false;
    bool m_bHeld = false;
    QString m_strName;  // the camera's device name, in the title of an alarm popup
    int m_nCountdown = 0;
    int m_nAlarmTimer = 0;      // the red border's time
    int m_nCountdownTimer = 0;  // the auto-close seconds
};
