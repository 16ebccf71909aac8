// The Playback page's device tree: groups with their cameras, each with a check box. A click on
// an item's text flips its check; a group's check is handed down to its cameras. GUI thread only.
#pragma once

#include <QTreeWidget>

class CPlaybackTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CPlaybackTree(QWidget* parent = nullptr);
    // Where the check box of an item is drawn (viewport co-ordinates).
    QRect CheckRect(QTreeWidgetItem* item);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void HandDown(QTreeWidgetItem* item);
    bool m_bHandingDown = false;
};
