/*
 * A horizontal header that paints everything itself. It draws a two-part gradient background,
 * then, for each visible section in visual order, a decoration pixmap or elided text, a sort arrow
 * on the sort column, and an etched separator. The sort column and direction live in this class,
 * set by SetSortColumn and SetSortAscending, each of which repaints. QHeaderView's own sort
 * indicator is never read. The highlight and shadow colours are copied from the palette once, at
 * construction.
 */
#include "core/controls/FlatHeaderCtrl.h"

#include <QAbstractItemModel>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>

CFlatHeaderCtrl::CFlatHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    m_clrHighlight = palette().color(QPalette::Light);
    m_clrShadow = palette().color(QPalette::Dark);
    setSectionsClickable(true);
    setHighlightSections(false);
}

void CFlatHeaderCtrl::SetSortColumn(int column) {
    m_nSortColumn = column;
    viewport()->update();
}

void CFlatHeaderCtrl::SetSortAscending(bool ascending) {
    m_bSortAscending = ascending;
    viewport()->update();
}

void CFlatHeaderCtrl::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    (void)e;
    const QRect clip = viewport()->rect();
    if (clip.isEmpty()) {
        return;
    }
    // With a viewport 24 high at top 0, h is 12: rows 0 to 11 fade from light to grey, and rows 12
    // to 23 fade back to light.
    const int h = (clip.bottom() + 1 - clip.top()) / 2;
    QLinearGradient top(0, clip.top(), 0, h);
    top.setColorAt(0, QColor(237, 237, 237));
    top.setColorAt(1, QColor(192, 192, 192));
    p.fillRect(QRect(clip.left(), clip.top(), clip.width(), h - clip.top()), top);
    QLinearGradient bottom(0, h, 0, clip.bottom() + 1);
    bottom.setColorAt(0, QColor(192, 192, 192));
    bottom.setColorAt(1, QColor(237, 237, 237));
    p.fillRect(QRect(clip.left(), h, clip.width(), clip.bottom() + 1 - h), bottom);

    if (count() == 0 || model() == nullptr) {
        return;
    }
    p.setFont(font());
    // i is a visual position, and logicalIndex maps it to the model column, so moved sections
    // paint where they stand.
    for (int i = 0; i < count(); ++i) {
        const int index = logicalIndex(i);
        if (isSectionHidden(index)) {
            continue;
        }
        const int x = sectionViewportPosition(index);
        const int w = sectionSize(index);
        QRect r(x, 0, w, viewport()->height());
        // Content is inset 6 pixels on each side of the section.
        DrawHeaderItem(p, r.adjusted(6, 0, -6, 0), index, index == m_nSortColumn, m_bSortAscending);
        // The separator is a shadow line just left of the section's right edge and a highlight
        // line on it, stopping 2 pixels short of the top and bottom.
        const int right = r.right();
        p.setPen(m_clrShadow);
        p.drawLine(right - 1, r.top() + 2, right - 1, r.bottom() - 2);
        p.setPen(m_clrHighlight);
        p.drawLine(right, r.top() + 2, right, r.bottom() - 2);
    }
}

void CFlatHeaderCtrl::DrawHeaderItem(QPainter& p, QRect rect, int index, bool isSortColumn, bool ascending) {
    const QVariant deco = model()->headerData(index, Qt::Horizontal, Qt::DecorationRole);
    // A decoration pixmap replaces the text and the sort arrow entirely. One wider than the
    // section is not drawn at all.
    if (deco.canConvert<QPixmap>() && !deco.value<QPixmap>().isNull()) {
        const QPixmap pm = deco.value<QPixmap>();
        if (pm.width() <= rect.width() && rect.width() > 0) {
            p.drawPixmap(rect.left() + (rect.width() - pm.width()) / 2,
                         rect.top() + (rect.height() - pm.height()) / 2, pm);
        }
        return;
    }
    QRect textRect = rect;
    if (isSortColumn) {
        // 8 pixels on the right are kept free for the arrow.
        textRect.setRight(textRect.right() - 8);
    }
    const QString text = model()->headerData(index, Qt::Horizontal, Qt::DisplayRole).toString();
    if (textRect.width() >= 1 && !text.isEmpty()) {
        // Only the horizontal bits of the model's alignment are used. An unset alignment of 0
        // falls back to left.
        const int align = model()->headerData(index, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                          Qt::AlignHorizontal_Mask;
        const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(textRect, (align != 0 ? align : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                   shown);
    }
    if (!isSortColumn || !ArrowFits(rect.width())) {
        return;
    }
    // With a rect 24 high at top 0, y0 = 15 >> 1 = 7 and y1 = 14. x0 puts the arrow in the rect's
    // last 8 columns.
    const int y0 = rect.top() + ((rect.height() - 9) >> 1);
    const int y1 = y0 + 7;
    const int x0 = rect.right() + 1 - 8;
    // Ascending points up with its base at y1, descending points down with its base at y0. The
    // light lines on one side and shadow lines on the other give an etched look.
    if (ascending) {
        p.setPen(m_clrHighlight);
        p.drawLine(x0 + 4, y0, x0 + 7, y1);
        p.drawLine(x0 + 7, y1, x0, y1);
        p.setPen(m_clrShadow);
        p.drawLine(x0 + 3, y0, x0, y1);
    } else {
        p.setPen(m_clrHighlight);
        p.drawLine(x0 + 4, y1, x0 + 7, y0);
        p.setPen(m_clrShadow);
        p.drawLine(x0 + 3, y1, x0, y0);
        p.drawLine(x0, y0, x0 + 8, y0);
    }
}
