/*
 * Draws the time ruler: a dark strip with major and minor ticks from ComputeTicks for the current
 * width and hh:mm labels counted back from the window end. The wheel zooms and a left-button drag
 * pans, both by changing m_State through ApplyWheelZoom and ApplyDrag; when those report a change
 * the ruler repaints and emits rulerZoom and rulerWindow.
 */
#include "playback/TimeRulerCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

CTimeRulerCtrl::CTimeRulerCtrl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    ComputeTicks();
}

void CTimeRulerCtrl::ComputeTicks() {
    m_Ticks = ::ComputeTicks(width());
}

void CTimeRulerCtrl::SetColors(int which, const QColor& colour) {
    // Only colour slots 1 and 3 change the tick colour; other values are ignored.
    if (which == 1 || which == 3) {
        m_clrTick = colour;
        update();
    }
}

void CTimeRulerCtrl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    ComputeTicks();
}

void CTimeRulerCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int h = height();
    const int bottom = h;
    p.fillRect(rect(), QColor(42, 44, 46));
    p.setPen(QPen(m_clrTick, 1));
    for (int x : m_Ticks.majors) {
        // Major ticks run from 10% to 50% of the height up from the bottom, minor ticks from 20%
        // to 40%, so minors sit inside the major span.
        p.drawLine(x, bottom - int(0.1 * h), x, bottom - int(0.5 * h));
    }
    for (int x : m_Ticks.minors) {
        p.drawLine(x, bottom - int(0.2 * h), x, bottom - int(0.4 * h));
    }
    p.setPen(QColor(200, 200, 200));
    int minute = m_State.windowEnd;
    const int step = Step();
    const int y = bottom - int(0.7 * h);
    // Labels go right to left from windowEnd, one step per major tick; example: end 60 and step 30
    // give 01:00, 00:30, 00:00, then -30 wraps to 1440, shown as 24:00.
    for (auto it = m_Ticks.majors.rbegin(); it != m_Ticks.majors.rend(); ++it) {
        const QString text = QString::asprintf("%02d:%02d", minute / 60, minute % 60);
        p.drawText(QRect(*it - 30, y, 50, 20), Qt::AlignRight | Qt::AlignTop, text);
        minute -= step;
        if (minute < 0) {
            minute = 1440;
        }
    }
}

void CTimeRulerCtrl::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta == 0) {
        return;
    }
    // The anchor is the pointer position measured from the axis start.
    const double anchor = ComputeAnchor(int(e->position().x()) - kAxisLeft, width());
    if (!ApplyWheelZoom(m_State, delta, anchor)) {
        e->accept();
        return;
    }
    update();
    emit rulerZoom(m_State.level);
    emit rulerWindow(m_State.windowEnd);
    e->accept();
}

void CTimeRulerCtrl::WheelFromList(int wheelX, int delta) {
    if (delta == 0) {
        return;
    }
    // Zoom from the list side repaints but emits no signals, unlike wheelEvent.
    if (ApplyWheelZoom(m_State, delta, ComputeAnchor(wheelX, width()))) {
        update();
    }
}

void CTimeRulerCtrl::mousePressEvent(QMouseEvent* e) {
    setFocus();
    if (e->button() == Qt::LeftButton) {
        m_nDragX = int(e->position().x());
        m_nEndAtDrag = m_State.windowEnd;
        m_bDragging = true;
    }
}

void CTimeRulerCtrl::mouseMoveEvent(QMouseEvent*) {
    setCursor(m_bDragging ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void CTimeRulerCtrl::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_bDragging || e->button() != Qt::LeftButton) {
        return;
    }
    m_bDragging = false;
    unsetCursor();
    // The drag offset is taken from the press position and applied to the window end saved at the
    // press.
    if (ApplyDrag(m_State, int(e->position().x()) - m_nDragX, m_Ticks.m, m_nEndAtDrag)) {
        update();
        emit rulerWindow(m_State.windowEnd);
    }
}
