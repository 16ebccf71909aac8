#pragma once

#include <QColor>
#include <QHeaderView>

// Column header of the report list: grey gradient, flat texts, two-line dividers and a small
// sort arrow. It keeps the list's sort column and direction.
class CFlatHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CFlatHeaderCtrl(QWidget* parent = nullptr);

    int GetSortColumn() const { return m_nSortColumn; }
    void SetSortColumn(int column);
    bool IsSortAscending() const { return m_bSortAscending; }
    void SetSortAscending(bool ascending);

    // Draws one column into rect (already inset by 6 pixels on both sides).
    virtual void DrawHeaderItem(QPainter& p, QRect rect, int index, bool isSortColumn, bool ascending);

    // Whether the arrow fits into a column rectangle of this width.
    static bool ArrowFits(int width) { return width >= 8; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_bSortAscending = false;
    int m_nSortColumn = -1;
    QColor m_clrHighlight;
    QColor m_clrShadow;
};
