/*
 * Implements a hand-made drag of a tree leaf without Qt's drag-and-drop. A left press records its
 * time and position. A move past the start-drag distance calls BeginDrag, later moves go to
 * MoveDrag, and the left release goes to EndDrag, which sends UWM_TREE_DROP. Two timers share
 * timerEvent: an 800 ms hover timer, restarted by every move, expands the row under a resting
 * pointer during a drag. A 40 ms scroll timer nudges the vertical scroll bar while the pointer is
 * near the viewport's top or bottom.
 */
#include "core/controls/DragTreeCtrl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimerEvent>

#include "core/messages/Messages.h"

CDragTreeCtrl::CDragTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setMouseTracking(true);
    setDragEnabled(false);
}

bool CDragTreeCtrl::IsDraggable(const QTreeWidgetItem* item) {
    return item != nullptr && item->childCount() == 0 && item->parent() != nullptr;
}

int CDragTreeCtrl::ScrollDirection(int y, int top, int bottom, int* step) {
    // The farther past the edge band the pointer is, the smaller the step and the faster the
    // scroll. k of 0 to 5 gives every 6th down to every 1st tick, and k of 6 or more gives every
    // tick.
    auto stepFor = [](int k) { return k < 6 ? 6 - k : 1; };
    // For a pointer at y = top − 30, (30 + 10) / 20 = 2, so step is 4 and the view moves up on
    // every fourth tick.
    if (y < top + 10) {
        *step = stepFor((top - y + 10) / 20);
        return -1;
    }
    if (y > bottom - 10) {
        *step = stepFor((y - (bottom - 10)) / 20);
        return 1;
    }
    *step = 0;
    return 0;
}

void CDragTreeCtrl::mousePressEvent(QMouseEvent* e) {
    // The events' own time stamps measure the hold, so a slow event loop does not turn a slip
    // of the hand into a drag.
    if (e->button() == Qt::LeftButton) {
        m_nButtonDownTime = e->timestamp();
        m_bButtonDown = true;
    }
    m_pressPos = e->pos();
    QTreeWidget::mousePressEvent(e);
}

bool CDragTreeCtrl::BeginDrag(QTreeWidgetItem* item, qint64 msSinceButtonDown) {
    // A press that turns into a move at once is a slip of the hand, not a drag.
    if (msSinceButtonDown < 60 || !IsDraggable(item)) {
        return false;
    }
    m_DragItem = IndexOf(item);
    m_DropTarget = QPersistentModelIndex();
    m_bDragging = true;
    m_nScrollTicks = 0;
    // The cursor shows the pressed row as rendered, with its hot spot at 8,8. An empty grab falls
    // back to the drag-move cursor.
    QPixmap pm(visualItemRect(item).size().expandedTo(QSize(16, 16)));
    pm = viewport()->grab(visualItemRect(item));
    QApplication::setOverrideCursor(pm.isNull() ? QCursor(Qt::DragMoveCursor) : QCursor(pm, 8, 8));
    // EndDrag kills this timer, so it only runs while a drag is active.
    m_nScrollTimer = startTimer(40);
    return true;
}

void CDragTreeCtrl::MoveDrag(const QPoint& viewportPos) {
    if (!m_bDragging) {
        return;
    }
    QTreeWidgetItem* under = itemAt(viewportPos);
    SetDropHighlight(under);
    // A pointer within 20 pixels of the left edge clears the drop target, although the row under
    // it stays highlighted.
    m_DropTarget = viewportPos.x() < 20 ? QPersistentModelIndex() : IndexOf(under);
}

void CDragTreeCtrl::EndDrag(const QPoint& globalPos) {
    if (!m_bDragging) {
        return;
    }
    m_bDragging = false;
    QApplication::restoreOverrideCursor();
    SetDropHighlight(nullptr);
    if (m_nScrollTimer != 0) {
        killTimer(m_nScrollTimer);
        m_nScrollTimer = 0;
    }
    QPoint point = globalPos;
    // A receiver that was never set, or has since been destroyed (QPointer goes null), falls back
    // to the parent.
    QObject* receiver = m_pReceiver ? m_pReceiver.data() : parent();
    // The dragged item is resolved before its index is cleared. A row deleted during the drag
    // resolves to null.
    QTreeWidgetItem* dragged = ItemAt(m_DragItem);
    m_DragItem = QPersistentModelIndex();
    SendUwm(receiver, UWM_TREE_DROP, reinterpret_cast<WPARAM_T>(dragged), reinterpret_cast<LPARAM_T>(&point));
}

QPersistentModelIndex CDragTreeCtrl::IndexOf(QTreeWidgetItem* item) const {
    return item != nullptr ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
}

QTreeWidgetItem* CDragTreeCtrl::ItemAt(const QPersistentModelIndex& index) const {
    return index.isValid() ? itemFromIndex(index) : nullptr;
}

void CDragTreeCtrl::mouseMoveEvent(QMouseEvent* e) {
    if (m_nHoverTimer != 0) {
        killTimer(m_nHoverTimer);
    }
    // Restarting the timer on every move means it fires only after 800 ms without motion.
    m_nHoverTimer = startTimer(800);
    m_lastPos = e->pos();
    if (!m_bDragging && m_bButtonDown && (e->buttons() & Qt::LeftButton) &&
        (e->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // A time stamp earlier than the press counts as 0 ms held, which BeginDrag refuses.
        const qint64 held =
            e->timestamp() >= m_nButtonDownTime ? qint64(e->timestamp() - m_nButtonDownTime) : 0;
        // The drag takes the row under the press point, not the row under the pointer now.
        if (BeginDrag(itemAt(m_pressPos), held)) {
            e->accept();
            return;
        }
    }
    if (m_bDragging) {
        MoveDrag(e->pos());
        e->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(e);
}

void CDragTreeCtrl::mouseReleaseEvent(QMouseEvent* e) {
    // The tree's own release handling runs before the drop is sent.
    QTreeWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) {
        m_bButtonDown = false;
    }
    if (m_bDragging && e->button() == Qt::LeftButton) {
        EndDrag(e->globalPosition().toPoint());
    }
}

void CDragTreeCtrl::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_nHoverTimer) {
        killTimer(m_nHoverTimer);
        m_nHoverTimer = 0;
        QTreeWidgetItem* it = itemAt(m_lastPos);
        if (it != nullptr && m_bDragging) {
            setCurrentItem(it);
            it->setExpanded(true);
        }
        return;
    }
    if (e->timerId() == m_nScrollTimer) {
        OnScrollTick();
        return;
    }
    QTreeWidget::timerEvent(e);
}

void CDragTreeCtrl::OnScrollTick() {
    ++m_nScrollTicks;
    // The rectangle is in global co-ordinates because QCursor::pos() is global. The bottom + 1
    // turns QRect's inclusive bottom into top + height.
    const QRect r(viewport()->mapToGlobal(QPoint(0, 0)), viewport()->size());
    int step = 0;
    const int dir = ScrollDirection(QCursor::pos().y(), r.top(), r.bottom() + 1, &step);
    if (dir == 0 || step <= 0 || m_nScrollTicks % unsigned(step) != 0) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + dir);
    // After a scroll, the row at the newly revealed edge becomes the highlighted drop target.
    QTreeWidgetItem* it = dir < 0 ? itemAt(QPoint(1, 1)) : itemAt(QPoint(1, viewport()->height() - 2));
    SetDropHighlight(it);
    m_DropTarget = IndexOf(it);
}

// Only column 0's background changes. Passing the row already highlighted does nothing, and
// passing null just clears the old highlight.
void CDragTreeCtrl::SetDropHighlight(QTreeWidgetItem* item) {
    QTreeWidgetItem* previous = ItemAt(m_Highlighted);
    if (previous == item) {
        return;
    }
    if (previous != nullptr) {
        previous->setData(0, Qt::BackgroundRole, QVariant());
    }
    m_Highlighted = IndexOf(item);
    if (item != nullptr) {
        item->setData(0, Qt::BackgroundRole, palette().brush(QPalette::Highlight));
    }
}
