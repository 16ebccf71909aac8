// The time ruler above the time-line list: hour and minute labels of the visible window, zoomed
// with the wheel around the mouse and moved by dragging. GUI thread only.
#pragma once

#include <QColor>
#include <QWidget>

#include "playback/TimelineGeometry.h"

class CTimeRulerCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CTimeRulerCtrl(QWidget* parent = nullptr);

    void ComputeTicks();
    // which 1 (or 3): the tick colour.
    void SetColors(int which, const QColor& colour);
    int Level() const { return m_State.level; }
    int WindowEnd() const { return m_State.windowEnd; }
    int Step() const { return StepOfLevel(m_State.level); }
    int MinorSpacing() const { return m_Ticks.m; }
    const RulerTicks& Ticks() const { return m_Ticks; }
    // The wheel step of the list: same zoom as a wheel over the ruler at list x (point - 130),
    // without the signals.
    void WheelFromList(int wheelX, int delta);

signals:
    void rulerZoom(int level);
    void rulerWindow(int windowEnd);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    RulerState m_State;
    RulerTicks m_Ticks;
    QColor m_clrTick = Qt::white;
    bool m_bDragging = false;
    int m_nDragX = 0;
    int m_nEndAtDrag = 1440;
};
