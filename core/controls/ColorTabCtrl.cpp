/*
 * Paints the tab strip by hand and gives the settings page tree a plain row delegate.
 * CColorTabCtrl draws every tab into a CMemDC filled with the background colour. It then joins the
 * base line on both sides of the selected tab, so the line opens beneath that tab. The colour
 * setters repaint at once.
 */
#include "core/controls/ColorTabCtrl.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyledItemDelegate>

#include "core/controls/MemDC.h"

CColorTabCtrl::CColorTabCtrl(QWidget* parent) : QTabBar(parent) {
    m_clrBk = m_clrTab = m_clrSelected = palette().color(QPalette::Base);
    setDrawBase(false);
    setExpanding(false);
}

void CColorTabCtrl::SetBkColor(const QColor& colour) {
    m_clrBk = colour;
    repaint();
}

void CColorTabCtrl::SetTabColors(const QColor& normal, const QColor& selected) {
    m_clrTab = normal;
    m_clrSelected = selected;
    repaint();
}

QColor CColorTabCtrl::GradientTop(const QColor& c) {
    // Example: a channel of 20 gives (20 - 32) & 0xFF = 244, so a dark colour gets a light top.
    return QColor((c.red() - 32) & 0xFF, (c.green() - 32) & 0xFF, (c.blue() - 32) & 0xFF);
}

QSize CColorTabCtrl::tabSizeHint(int index) const {
    QSize s = QTabBar::tabSizeHint(index);
    // Every tab is at least 82 by 24 pixels, whatever its text.
    return QSize(std::max(s.width(), 82), std::max(s.height(), 24));
}

void CColorTabCtrl::paintEvent(QPaintEvent*) {
    QPainter target(this);
    CMemDC mem(&target, rect(), m_clrBk);
    QPainter& p = mem.painter();
    const QColor line = palette().color(QPalette::Highlight);
    int selLeft = -1, selRight = -1, selBottom = -1;
    p.setFont(font());
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        const bool selected = i == currentIndex();
        const QColor c = selected ? m_clrSelected : m_clrTab;
        // right is one past the tab's rectangle. The fill and outline stop 3 pixels short of it,
        // and the bottom stroke from right-3 to right closes that gap along the base line.
        const int left = r.left(), top = r.top(), right = r.right() + 1, bottom = r.bottom();
        QLinearGradient g(0, top, 0, bottom);
        g.setColorAt(0, GradientTop(c));
        g.setColorAt(1, c);
        p.fillRect(QRect(QPoint(left, top), QPoint(right - 3, bottom)), g);
        p.setPen(line);
        p.drawLine(left, bottom, left, top);
        p.drawLine(left, top, right - 3, top);
        p.drawLine(right - 3, top, right - 3, bottom);
        p.drawLine(right - 3, bottom, right, bottom);
        // The selected tab gets an accent line just under its top edge. Its edges are remembered
        // for the base line drawn after the loop.
        if (selected) {
            p.setPen(QColor(227, 150, 88));
            p.drawLine(left + 1, top + 1, right - 4, top + 1);
            selLeft = left;
            selRight = right;
            selBottom = bottom;
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, tabText(i));
    }
    // The base line runs from the strip's left edge to the selected tab and from the tab's right
    // end to the strip's right edge, so the tab itself stays open. With no selected tab, no base
    // line is drawn.
    if (selLeft >= 0) {
        p.setPen(line);
        p.drawLine(selRight, selBottom, width() - 1, selBottom);
        p.drawLine(0, selBottom, selLeft, selBottom);
    }
}

namespace {
class PageTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        QRect row = option.rect;
        // The fill starts at x 0 so that the highlight also covers the indentation. The text keeps
        // the item's own rectangle, moved 3 pixels in.
        row.setLeft(0);
        p->fillRect(row, selected ? QColor(132, 192, 252) : QColor(Qt::white));
        if (selected) {
            p->setPen(QPen(Qt::black, 1, Qt::DotLine));
            p->drawRect(row.adjusted(0, 0, -1, -1));
        }
        p->setPen(Qt::black);
        p->drawText(option.rect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data().toString());
    }
};
}  // namespace

CPageTreeCtrl::CPageTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(12);
    // The delegate gets the tree as its parent, so the tree owns it.
    setItemDelegate(new PageTreeDelegate(this));
}
