// The map canvas: the one map picture, decoded once and drawn through a zoom and pan transform,
// with a camera icon for every placed camera. Icon positions are kept in picture coordinates and
// stored on every change; zoom and margins are stored as they change and restored at creation.
// A right click offers Lock and Unlock. GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <map>
#include <vector>

class CCameraIconWnd;
class QTimer;

class CMapWnd : public QWidget {
    Q_OBJECT
public:
    explicit CMapWnd(QWidget* parent = nullptr);
    ~CMapWnd() override;

    // Picture.
    int LoadMapImage(const QString& path);  // 1 loaded, 0 failed ("Load Image Failed.")
    int SetMapImage(const QString& path);   // zoom 1, margins 0, then LoadMapImage
    bool HasImage() const { return !m_Image.isNull(); }
    void ClearImage();
    QString ImagePath() const { return m_wszPath; }
    const QImage& Image() const { return m_Image; }
    void SetMapId(int id) { m_nMapId = id; }
    int MapId() const { return m_nMapId; }

    // Zoom (the wheel: forward in, back out). Each returns whether a step was taken.
    bool ZoomIn();   // x 1.25 while the zoom is at most 4
    bool ZoomOut();  // x 0.8 while the zoom is at least 0.125
    bool ResetZoom();
    double Zoom() const { return m_dZoom; }
    QPointF Margin() const { return m_ptMargin; }

    // Icons.
    void LoadIcons();
    void SaveAllIcons();
    // A camera dropped at a screen point: its icon moves there, or a new one is made and stored.
    CCameraIconWnd* DropCamera(int cameraId, const QPoint& globalPoint);
    void DeleteSelectedIcon();
    void RemoveIcon(int cameraId);
    // The map went: every icon goes (its rows are gone with the map row).
    void RemoveAllIcons();
    void SetIconText(int cameraId, const QString& text);
    void SetIconStatus(int cameraId, const char* status);
    // Shows the camera's alarm on its icon for 5 seconds.
    void SetIconAlarm(int cameraId);
    void ClosePreviews();
    CCameraIconWnd* FindIcon(int cameraId) const;
    const std::vector<CCameraIconWnd*>& Icons() const { return m_Icons; }
    CCameraIconWnd* FocusedIcon() const;

    // From the icons.
    void FocusIcon(CCameraIconWnd* icon);
    void IconMoved(CCameraIconWnd* icon);

    // Milliseconds an alarm stays on an icon (tests shorten it).
    static void SetAlarmHoldMs(int ms);

signals:
    void lockChanged(bool locked);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool Scale(double factor);
    void PlaceIcons();
    void SaveIcon(CCameraIconWnd* icon);
    void SaveView();
    // Zoom and pan are stored once the user pauses, so a run of wheel steps writes once.
    void SaveViewSoon();
    void RestoreView();
    void PollAlarms();
    QPointF Offset() const { return m_ptMargin + m_ptDrag; }
    QPointF PictureSize() const;

    QString m_wszPath;
    QImage m_Image;
    double m_dZoom = 1.0;
    QPointF m_ptMargin;  // stored offset of the picture on the canvas
    QPointF m_ptDrag;    // offset of a pan in progress
    QPoint m_ptPanStart;
    bool m_bPanning = false;
    int m_nMapId = 0;
    std::vector<CCameraIconWnd*> m_Icons;
    QTimer* m_pAlarmPoll = nullptr;
    QTimer* m_pSaveView = nullptr;
    QElapsedTimer m_Clock;
    std::map<int, qint64> m_AlarmUntil;  // camera id -> end of its alarm on m_Clock
};
