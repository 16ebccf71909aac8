// A camera placed on the map: a 120 x 60 child of the canvas with the camera picture (its colour
// follows online, offline, disabled and alarm) and the icon's text in red below it. It is dragged
// by the administrator while the map is unlocked, opens the camera's preview popup on a double
// click and offers Delete and Play on a right click. GUI thread only.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

class CMapWnd;
class CCameraPopupDlg;

class CCameraIconWnd : public QWidget {
    Q_OBJECT
public:
    enum class State { Disabled = 0, Online = 1, Offline = 2, Alarm = 3 };
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 60;

    CCameraIconWnd(const QString& text, CMapWnd* canvas);
    ~CCameraIconWnd() override;

    void SetText(const QString& text);
    QString Text() const { return m_wszText; }
    int m_nCameraId = 0;
    int m_nRowId = 0;  // mapcamera row, 0 until stored
    // Top-left in picture coordinates, so zoom and pan never move it on the picture.
    QPointF m_ptPicture;

    void SetState(State state);
    State GetState() const { return m_eState; }
    // Status text of the camera row ("0" disabled, "1" online, "2" offline); an alarm shows over
    // any of them until it ends.
    void SetStatusText(const char* status);
    void SetAlarm(bool on);
    bool IsAlarm() const { return m_bAlarm; }

    void SetFocused(bool focused);
    bool IsFocused() const { return m_bFocused; }

    // Opens the camera's live preview (double click, "&Play"): once per icon.
    void ShowPreview();
    void ClosePreview();
    CCameraPopupDlg* Preview() const;
    // The popup tells its owner icon that it closed.
    void ForgetPreview();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void UpdateState();
    CMapWnd* m_pCanvas;
    QString m_wszText;
    State m_eState = State::Online;
    State m_eBase = State::Online;
    bool m_bAlarm = false;
    bool m_bFocused = false;
    bool m_bDragging = false;
    QPoint m_ptGrab;  // press point within the icon
    QPointer<CCameraPopupDlg> m_pPopup;
};
