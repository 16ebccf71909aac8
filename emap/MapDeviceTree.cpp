/*
 * Tracks a left-button drag of a draggable item from press to release. Once the pointer passes the
 * start distance, it switches to a copy cursor. A release after that sends the item and its global
 * point to the parent. Press and release both clear the drag state.
 */
#include "emap/MapDeviceTree.h"

#include <QApplication>
#include <QMouseEvent>

#include "app/messages/Messages.h"

void CMapDeviceTree::mousePressEvent(QMouseEvent* e) {
    QTreeWidget::mousePressEvent(e);
    // Cleared after the base handler so no earlier drag carries into a new press.
    m_pDragged = nullptr;
    m_bMoved = false;
    if (e->button() == Qt::LeftButton) {
        QTreeWidgetItem* item = itemAt(e->position().toPoint());
        if (IsDraggable(item)) {
            m_pDragged = item;
            m_ptPress = e->position().toPoint();
        }
    }
}

void CMapDeviceTree::mouseMoveEvent(QMouseEvent* e) {
    if (m_pDragged == nullptr || !(e->buttons() & Qt::LeftButton)) {
        QTreeWidget::mouseMoveEvent(e);
        return;
    }
    // Uses Manhattan distance: a move of 6 right and 4 down reaches a start distance of 10.
    if (!m_bMoved &&
        (e->position().toPoint() - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
        m_bMoved = true;
        QApplication::setOverrideCursor(Qt::DragCopyCursor);
    }
    e->accept();
}

void CMapDeviceTree::mouseReleaseEvent(QMouseEvent* e) {
    QTreeWidgetItem* item = m_pDragged;
    const bool moved = m_bMoved;
    m_pDragged = nullptr;
    m_bMoved = false;
    // The cursor was pushed only when moved was set, so restoring only then keeps pushes and pops
    // paired.
    if (moved) {
        QApplication::restoreOverrideCursor();
    }
    if (item == nullptr || !moved || e->button() != Qt::LeftButton) {
        QTreeWidget::mouseReleaseEvent(e);
        return;
    }
    e->accept();
    QPoint point = e->globalPosition().toPoint();
    SendUwm(parent(), UWM_TREE_DROP, reinterpret_cast<WPARAM_T>(item), reinterpret_cast<LPARAM_T>(&point));
}
