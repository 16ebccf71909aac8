// The Map page's device tree. Cameras are dragged from it onto the map canvas. The drag keeps
// to the button's implicit grab (press, move, release all reach this tree's viewport wherever
// the pointer is in the window), so a real mouse release always ends it; on release the drop
// receiver gets UWM_TREE_DROP with the item and a pointer to the global release point, as from
// every device tree. GUI thread only.
#pragma once

#include "app/controls/DragTreeCtrl.h"

class CMapDeviceTree : public CDragTreeCtrl {
    Q_OBJECT
public:
    using CDragTreeCtrl::CDragTreeCtrl;
    bool IsCameraDragging() const { return m_pDragged != nullptr && m_bMoved; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QTreeWidgetItem* m_pDragged = nullptr;
    QPoint m_ptPress;
    bool m_bMoved = false;
};
