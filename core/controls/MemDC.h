#pragma once

#include <QPainter>
#include <QPixmap>
#include <QRect>

// Off-screen drawing: everything painted through painter() reaches the target in one copy
// when the object goes out of scope, so self-painted controls never flicker.
class CMemDC {
public:
    CMemDC(QPainter* target, const QRect& rect, const QColor& background);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    QPainter& painter() { return m_painter; }
    const QRect& rect() const { return m_rect; }

private:
    QPainter* m_pTarget;
    QRect m_rect;
    QPixmap m_pixmap;
    QPainter m_painter;
};
