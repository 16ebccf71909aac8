/*
 * Draws into an off-screen pixmap of at least 1x1, filled with the background colour, and copies
 * it to the target at the rectangle's corner when destroyed.
 */
#include "core/controls/MemDC.h"

CMemDC::CMemDC(QPainter* target, const QRect& rect, const QColor& background)
    : m_pTarget(target), m_rect(rect), m_pixmap(rect.size().expandedTo(QSize(1, 1))) {
    m_pixmap.fill(background);
    m_painter.begin(&m_pixmap);
    // Callers draw in the target's co-ordinates.
    m_painter.translate(-rect.topLeft());
}

CMemDC::~CMemDC() {
    // The painter must end before the pixmap is copied; with a null target the drawing is simply
    // dropped.
    m_painter.end();
    if (m_pTarget != nullptr) {
        m_pTarget->drawPixmap(m_rect.topLeft(), m_pixmap);
    }
}
