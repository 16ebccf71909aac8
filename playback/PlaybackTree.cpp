/*
 * Adds text-click checking and downward check passing to a tree widget. A left release on an
 * item's text, outside its check box, flips the item's check. Every check change, by click or by
 * code, emits itemChanged, and HandDown copies an item's state to its children.
 */
#include "playback/PlaybackTree.h"

#include <QMouseEvent>
#include <QStyleOptionViewItem>

CPlaybackTree::CPlaybackTree(QWidget* parent) : QTreeWidget(parent) {
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { HandDown(item); });
}

QRect CPlaybackTree::CheckRect(QTreeWidgetItem* item) {
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    const QModelIndex index = indexFromItem(item);
    opt.rect = visualRect(index);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    opt.checkState = item->checkState(0);
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this);
}

// The hit is judged before the base handler runs, and the flip comes after it, so clicks on the
// check box itself are left to the base class.
void CPlaybackTree::mouseReleaseEvent(QMouseEvent* e) {
    QTreeWidgetItem* item = itemAt(e->position().toPoint());
    const bool onText = item != nullptr && e->button() == Qt::LeftButton &&
                        !CheckRect(item).contains(e->position().toPoint()) &&
                        visualItemRect(item).contains(e->position().toPoint());
    QTreeWidget::mouseReleaseEvent(e);
    if (onText) {
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void CPlaybackTree::HandDown(QTreeWidgetItem* item) {
    if (m_bHandingDown || item->childCount() == 0) {
        return;
    }
    // While the guard is set, the children's own itemChanged calls return at once, so only direct
    // children are set.
    m_bHandingDown = true;
    const Qt::CheckState state = item->checkState(0);
    for (int i = 0; i < item->childCount(); ++i) {
        item->child(i)->setCheckState(0, state);
    }
    m_bHandingDown = false;
}
