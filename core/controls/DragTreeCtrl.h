#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeWidget>

// Device tree whose leaf items (cameras under a group) are dragged onto views or maps. On
// release it sends UWM_TREE_DROP to its drop receiver (the parent unless set) with the item
// as wParam and a pointer to the release point in global co-ordinates as lParam. GUI thread only.
// The mouse is never grabbed: the viewport that took the press keeps the pointer until the
// button goes up (Qt's implicit grab), wherever the pointer travels meanwhile. A device event may
// delete items while a drag runs: the drag holds model indexes that follow such changes, and an
// item gone by the release drops nothing (wParam null).
class CDragTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CDragTreeCtrl(QWidget* parent = nullptr);
    void SetDropReceiver(QObject* receiver) { m_pReceiver = receiver; }
    bool IsDragging() const { return m_bDragging; }
    QTreeWidgetItem* GetDropTarget() const { return ItemAt(m_DropTarget); }

    // Whether an item may be dragged: a leaf below a top-level item.
    static bool IsDraggable(const QTreeWidgetItem* item);
    // The auto-scroll decision for a pointer at y against the viewport's top and bottom
    // (global co-ordinates): -1 up, 1 down, 0 none; step = scroll on every step-th tick.
    static int ScrollDirection(int y, int top, int bottom, int* step);

    // Drag entry points (also driven by the mouse handlers).
    bool BeginDrag(QTreeWidgetItem* item, qint64 msSinceButtonDown);
    void MoveDrag(const QPoint& viewportPos);
    void EndDrag(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void SetDropHighlight(QTreeWidgetItem* item);
    void OnScrollTick();
    QPersistentModelIndex IndexOf(QTreeWidgetItem* item) const;
    QTreeWidgetItem* ItemAt(const QPersistentModelIndex& index) const;

    QPointer<QObject> m_pReceiver;
    quint64 m_nButtonDownTime = 0;  // event time stamp of the last left press
    bool m_bButtonDown = false;
    QPoint m_pressPos;
    QPoint m_lastPos;
    int m_nHoverTimer = 0;
    int m_nScrollTimer = 0;
    unsigned m_nScrollTicks = 0;
    bool m_bDragging = false;
    QPersistentModelIndex m_DragItem;
    QPersistentModelIndex m_DropTarget;
    QPersistentModelIndex m_Highlighted;
};
