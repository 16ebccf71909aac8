/*
 * Implements a sortable report list on a tree widget whose top-level items are CReportRow records.
 * Each row keeps a stored string list with one entry per column plus a trailing tip entry:
 * InsertItemEx sizes it, SetItemTextEx writes both the shown text and the stored string, and
 * InsertColumnEx rebuilds it through ResyncRowStrings. Sort records the column, direction and mode
 * on the flat header and in m_sortMode before sortItems calls CReportRow::operator<, which reads
 * them back. CReportItemDelegate paints each cell, adding check boxes and row images in the first
 * column, and the event overrides turn clicks, keys and tool-tip requests into checks, signals and
 * tips.
 */
#include "core/controls/ReportListCtrl.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cstdio>

#include "core/controls/Resources.h"

// One row and its record: the cell strings (one per column plus the item tip), the owner's
// user data and the row tip.
class CReportRow : public QTreeWidgetItem {
public:
    explicit CReportRow(CReportListCtrl* list) : m_pList(list) {}
    // One string per column plus a last entry holding the item tip; Cell and the comparisons read
    // these, not the widget's shown texts.
    QStringList cells;
    void* userData = nullptr;
    QString rowTip;
    // Drawn by the delegate as a tick box in column 0 and toggled by OnCheckClick.
    bool checked = false;
    // Index into the list's image strip; -1 or any out-of-range index yields a null pixmap, so no
    // picture is drawn.
    int image = -1;

    // Out-of-range columns, including the -1 of a header with no sort column, read as an empty
    // string.
    QString Cell(int c) const { return c >= 0 && c < cells.size() ? cells.at(c) : QString(); }

    // Uses the header's sort column and the list's sort mode rather than a column argument, so
    // Sort must set both before sortItems runs. The cast is unchecked, so every top-level item
    // must be a CReportRow, as InsertItemEx creates them.
    bool operator<(const QTreeWidgetItem& other) const override {
        const auto& o = static_cast<const CReportRow&>(other);
        const int col = m_pList->m_pHeader->GetSortColumn();
        const QString a = Cell(col);
        const QString b = o.Cell(col);
        switch (m_pList->m_sortMode) {
            case CReportListCtrl::SortMode::Ip:
                return CReportListCtrl::CompareIp(a, b) < 0;
            case CReportListCtrl::SortMode::Number:
                return CReportListCtrl::CompareNumber(a, b) < 0;
            default:
                return CReportListCtrl::CompareText(a, b) < 0;
        }
    }

private:
    CReportListCtrl* m_pList;
};

namespace {
// Null for an item that is not a CReportRow; each caller checks for that.
CReportRow* RowOf(QTreeWidgetItem* it) {
    return dynamic_cast<CReportRow*>(it);
}
const CReportRow* RowOf(const QTreeWidgetItem* it) {
    return dynamic_cast<const CReportRow*>(it);
}
}  // namespace

class CReportItemDelegate : public QStyledItemDelegate {
public:
    explicit CReportItemDelegate(CReportListCtrl* list) : QStyledItemDelegate(list), m_pList(list) {}

    // Row height is the font's line height plus leading plus the extra row height, raised to the
    // image size when an image strip is set; a 16-pixel line with 0 leading and 4 extra gives 20,
    // raised to 24 with images. Only the width comes from the base hint.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFontMetrics fm(m_pList->font());
        int h = fm.height() + fm.leading() + m_pList->GetExtraRowHeight();
        if (!m_pList->m_images.empty()) {
            h = std::max(h, m_pList->RowImageSize());
        }
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), h);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QTreeWidgetItem* it = m_pList->itemFromIndex(index);
        const CReportRow* row = RowOf(it);
        const bool selected = it != nullptr && it->isSelected();
        const int column = index.column();
        QRect r = option.rect;
        p->save();
        // Selected rows get a fixed light blue and others the palette base; a selected cell under
        // the last click, with highlighting allowed for its column, is then filled darker and
        // framed with a dotted line.
        p->fillRect(r, selected ? QColor(132, 192, 252) : m_pList->palette().color(QPalette::Base));
        if (selected && column == m_pList->GetClickedSubItem() && m_pList->HighlightsCell(column)) {
            p->fillRect(r, QColor(115, 186, 226));
            p->setPen(QPen(Qt::black, 1, Qt::DotLine));
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
        int left = r.left();
        // Only column 0 holds the check box and the picture, each pushing the text start right:
        // 13+4 pixels for the box and image size+2 for the picture.
        if (column == 0 && row != nullptr) {
            if (m_pList->HasCheckBoxes()) {
                const int s = 13;
                // The 13-pixel box is centred vertically, 2 pixels in from the cell's left edge.
                QRect box(left + 2, r.top() + (r.height() - s) / 2, s, s);
                p->setPen(m_pList->palette().color(QPalette::Text));
                p->setBrush(m_pList->palette().color(QPalette::Base));
                p->drawRect(box.adjusted(0, 0, -1, -1));
                if (row->checked) {
                    // The tick is two lines meeting just left of the box centre near its bottom
                    // edge.
                    p->drawLine(box.left() + 3, box.center().y(), box.center().x() - 1, box.bottom() - 3);
                    p->drawLine(box.center().x() - 1, box.bottom() - 3, box.right() - 2, box.top() + 3);
                }
                left += s + 4;
            }
            const QPixmap& pm = m_pList->RowImage(row->image);
            if (!pm.isNull()) {
                const int s = m_pList->RowImageSize();
                p->drawPixmap(QRect(left, r.top() + (r.height() - s) / 2, s, s), pm);
                left += s + 2;
            }
        }
        // Text starts 4 pixels past any box and picture and is cut with FitText to the width that
        // remains.
        QRect textRect(left + 4, r.top(), r.right() - left - 4, r.height());
        const QString text = index.data(Qt::DisplayRole).toString();
        p->setFont(m_pList->font());
        p->setPen(m_pList->palette().color(QPalette::Text));
        // The header item's horizontal alignment, set from InsertColumnEx's format, aligns the
        // cell; no alignment falls back to left.
        const int align = m_pList->headerItem()->textAlignment(column) & Qt::AlignHorizontal_Mask;
        const QString shown = CReportListCtrl::FitText(p->fontMetrics(), text, textRect.width());
        p->drawText(textRect, (align != 0 ? align : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                    shown);
        p->restore();
    }

private:
    CReportListCtrl* m_pList;
};

// Installs the flat header and sets up a flat one-level list with whole-row extended selection, no
// editing and every cell painted by the custom delegate.
CReportListCtrl::CReportListCtrl(QWidget* parent) : QTreeWidget(parent) {
    m_pHeader = new CFlatHeaderCtrl(this);
    setHeader(m_pHeader);
    m_pHeader->setStretchLastSection(false);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new CReportItemDelegate(this));
    setColumnCount(0);
    // The tree view turns clickable sections off for a view without its own sorting; the
    // list sorts itself on a header click.
    m_pHeader->setSectionsClickable(true);
    // A header click goes to OnColumnClick, which picks the sort mode from the column.
    connect(m_pHeader, &QHeaderView::sectionClicked, this, [this](int c) { OnColumnClick(c); });
}

CReportListCtrl::~CReportListCtrl() = default;

int CReportListCtrl::GetColumnCount() const {
    return columnCount();
}

// An index below zero or past the last column appends. Titles, alignments and widths of the
// current columns are read first and reapplied with the new column's entries inserted at index;
// inserting at 1 into columns A,B gives A,new,B, with B's row texts moved from column 1 to 2. The
// last argument is ignored.
int CReportListCtrl::InsertColumnEx(int index, const QString& heading, int format, int width, int) {
    const int n = columnCount();
    if (index < 0 || index > n) {
        index = n;
    }
    QTreeWidgetItem* head = headerItem();
    QStringList titles;
    std::vector<int> aligns;
    for (int c = 0; c < n; ++c) {
        titles << head->text(c);
        aligns.push_back(head->textAlignment(c));
    }
    std::vector<int> widths;
    for (int c = 0; c < n; ++c) {
        widths.push_back(columnWidth(c));
    }
    titles.insert(index, heading);
    aligns.insert(aligns.begin() + index, format);
    widths.insert(widths.begin() + index, width);
    // Existing rows move their texts one column right of the new one.
    for (int i = 0; i < GetItemCount(); ++i) {
        QTreeWidgetItem* it = topLevelItem(i);
        for (int c = n; c > index; --c) {
            it->setText(c, it->text(c - 1));
        }
        it->setText(index, QString());
    }
    setColumnCount(n + 1);
    setHeaderLabels(titles);
    for (int c = 0; c <= n; ++c) {
        headerItem()->setTextAlignment(c, Qt::Alignment(aligns[size_t(c)]));
        setColumnWidth(c, widths[c]);
    }
    // Each row's stored strings are rebuilt from the moved texts so they line up with the new
    // columns, keeping the row's tip entry last.
    for (int i = 0; i < GetItemCount(); ++i) {
        ResyncRowStrings(i);
    }
    return index;
}

// A missing bitmap empties the image strip, so no row shows a picture; a valid mask colour becomes
// transparent in every image.
void CReportListCtrl::SetImageListFromBitmap(unsigned bitmapId, int size, const QColor& mask) {
    QPixmap strip = LoadResourcePixmap(bitmapId);
    if (strip.isNull()) {
        m_images.clear();
        return;
    }
    if (mask.isValid()) {
        strip.setMask(strip.createMaskFromColor(mask, Qt::MaskInColor));
    }
    SetImageList(strip, size);
}

// Cuts the strip left to right into size-wide pieces at most size high, dropping leftover width
// narrower than size: a 100-pixel strip with size 24 gives 4 images. A null strip or non-positive
// size leaves no images.
void CReportListCtrl::SetImageList(const QPixmap& strip, int size) {
    m_images.clear();
    m_nImageSize = 24;
    if (strip.isNull() || size <= 0) {
        return;
    }
    for (int x = 0; x + size <= strip.width(); x += size) {
        m_images.push_back(strip.copy(x, 0, size, std::min(size, strip.height())));
    }
    viewport()->update();
}

// The function-local null pixmap lets the returned reference stay valid for out-of-range indices.
const QPixmap& CReportListCtrl::RowImage(int image) const {
    static const QPixmap none;
    return image >= 0 && image < int(m_images.size()) ? m_images[size_t(image)] : none;
}

void CReportListCtrl::SetFullRowSelect(bool on) {
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

// The text is only taken while the list has no rows; with rows present the call does nothing.
void CReportListCtrl::SetEmptyText(const QString& text) {
    if (GetItemCount() == 0) {
        m_strEmptyText = text;
    }
}

void CReportListCtrl::SetExtraRowHeight(int pixels) {
    m_nExtraRowHeight = pixels;
    // doItemsLayout re-queries the rows' size hints so the new height applies at once.
    doItemsLayout();
}

void CReportListCtrl::SetCheckBoxes(bool on) {
    m_bCheckBoxes = on;
    viewport()->update();
}

void CReportListCtrl::SetSingleSelection(bool on) {
    setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

// An out-of-range index appends. The row's stored strings get columnCount()+1 empty entries, one
// per column plus the trailing tip entry, with the first set to text.
int CReportListCtrl::InsertItemEx(int index, const QString& text, int image) {
    if (index < 0 || index > GetItemCount()) {
        index = GetItemCount();
    }
    auto* row = new CReportRow(this);
    row->setText(0, text);
    row->image = image;
    row->cells = QStringList();
    for (int c = 0; c <= columnCount(); ++c) {
        row->cells << QString();
    }
    row->cells[0] = text;
    insertTopLevelItem(index, row);
    return index;
}

// Writes the shown text and the stored string together, so sorting sees the displayed value; a bad
// row or column returns false and changes nothing.
bool CReportListCtrl::SetItemTextEx(int item, int column, const QString& text) {
    if (!IsValidIndex(item) || column < 0 || column >= columnCount()) {
        return false;
    }
    QTreeWidgetItem* it = topLevelItem(item);
    it->setText(column, text);
    SetCellString(item, column, text);
    return true;
}

// Reads the widget's shown text, which differs from the stored string once SetCellString has been
// used on its own.
QString CReportListCtrl::GetItemText(int item, int column) const {
    return IsValidIndex(item) ? topLevelItem(item)->text(column) : QString();
}

// Changes only the stored string used for sorting, not the display; an index outside the stored
// list is ignored, and column columnCount() reaches the tip entry.
void CReportListCtrl::SetCellString(int item, int column, const QString& text) {
    CReportRow* row = IsValidIndex(item) ? RowOf(topLevelItem(item)) : nullptr;
    if (row != nullptr && column >= 0 && column < row->cells.size()) {
        row->cells[column] = text;
    }
}

QString CReportListCtrl::GetCellString(int item, int column) const {
    const CReportRow* row = IsValidIndex(item) ? RowOf(topLevelItem(item)) : nullptr;
    return row != nullptr ? row->Cell(column) : QString();
}

// Rebuilds the stored strings from the shown text of every column and keeps the previous last
// entry as the tip; a row with no stored strings gets an empty tip.
bool CReportListCtrl::ResyncRowStrings(int item) {
    CReportRow* row = IsValidIndex(item) ? RowOf(topLevelItem(item)) : nullptr;
    if (row == nullptr) {
        return false;
    }
    const QString tip = row->cells.isEmpty() ? QString() : row->cells.last();
    row->cells.clear();
    for (int c = 0; c < columnCount(); ++c) {
        row->cells << row->text(c);
    }
    row->cells << tip;
    return true;
}

// The pointer is stored as is; DeleteItemEx and DeleteAllItems do not free it, so the owner keeps
// its lifetime.
void CReportListCtrl::SetItemUserData(int item, void* data) {
    if (CReportRow* row = IsValidIndex(item) ? RowOf(topLevelItem(item)) : nullptr) {
        row->userData = data;
    }
}

void* CReportListCtrl::GetItemUserData(int item) const {
    const CReportRow* row = IsValidIndex(item) ? RowOf(topLevelItem(item)) : nullptr;
    return row != nullptr ? row->userData : nullptr;
}

// The item tip is the last stored string, shown by GetToolTipFor for every column except 1.
void CReportListCtrl::SetItemTipText(int item, const QString& text) {
    if (CReportRow* row = IsValidIndex(item) ? RowOf(topLevelItem(item)) : nullptr) {
        row->cells.last() = text;
    }
}

// An empty text keeps the previous row tip; longer texts are cut to 63 characters.
void CReportListCtrl::SetRowTipText(int item, const QString& text) {
    CReportRow* row = IsValidIndex(item) ? RowOf(topLevelItem(item)) : nullptr;
    if (row != nullptr && !text.isEmpty()) {
        row->rowTip = text.left(63);
    }
}

// Column 1 shows the row tip and every other column the item tip; an invalid row gives an empty
// tip, which hides the tool tip.
QString CReportListCtrl::GetToolTipFor(int item, int column) const {
    const CReportRow* row = IsValidIndex(item) ? RowOf(topLevelItem(item)) : nullptr;
    if (row == nullptr) {
        return {};
    }
    return column == 1 ? row->rowTip : row->cells.last();
}

// takeTopLevelItem removes the row and hands back ownership, so the delete frees it; rows below
// move up one index.
bool CReportListCtrl::DeleteItemEx(int item) {
    if (!IsValidIndex(item)) {
        return false;
    }
    delete takeTopLevelItem(item);
    return true;
}

void CReportListCtrl::DeleteAllItems() {
    clear();
}

bool CReportListCtrl::IsItemSelected(int item) const {
    return IsValidIndex(item) && topLevelItem(item)->isSelected();
}

void CReportListCtrl::SetItemSelected(int item, bool selected) {
    if (IsValidIndex(item)) {
        topLevelItem(item)->setSelected(selected);
    }
}

// Searches from the row after `after`, or from row 0 when after is negative, and returns -1 when
// no selected row follows: with rows 1 and 3 selected, after=1 gives 3 and after=3 gives -1.
int CReportListCtrl::GetNextSelectedItem(int after) const {
    for (int i = std::max(0, after < 0 ? 0 : after + 1); i < GetItemCount(); ++i) {
        if (topLevelItem(i)->isSelected()) {
            return i;
        }
    }
    return -1;
}

int CReportListCtrl::GetSelectedCount() const {
    return int(selectedItems().size());
}

// Selects each row one by one and returns the row count.
int CReportListCtrl::SelectAll() {
    const int n = GetItemCount();
    for (int i = 0; i < n; ++i) {
        topLevelItem(i)->setSelected(true);
    }
    return n;
}

bool CReportListCtrl::GetCheck(int item) const {
    const CReportRow* row = IsValidIndex(item) ? RowOf(topLevelItem(item)) : nullptr;
    return row != nullptr && row->checked;
}

void CReportListCtrl::SetCheck(int item, bool checked) {
    if (CReportRow* row = IsValidIndex(item) ? RowOf(topLevelItem(item)) : nullptr) {
        row->checked = checked;
        // Only that row's rectangle is repainted.
        viewport()->update(visualItemRect(row));
    }
}

// The header's column and direction and m_sortMode are set before sortItems because
// CReportRow::operator< reads them during the sort.
void CReportListCtrl::Sort(int column, bool ascending, SortMode mode) {
    if (column < 0 || column >= columnCount()) {
        return;
    }
    m_pHeader->SetSortColumn(column);
    m_pHeader->SetSortAscending(ascending);
    m_sortMode = mode;
    sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CReportListCtrl::SortByText(int column, bool ascending) {
    Sort(column, ascending, SortMode::Text);
}

// numeric false selects the dotted-address comparison, not text.
void CReportListCtrl::SortByValue(int column, bool ascending, bool numeric) {
    Sort(column, ascending, numeric ? SortMode::Number : SortMode::Ip);
}

// A click on the current sort column flips its direction, and any other column sorts ascending.
// The IP column is tested first, so a column set as both sorts as an address. The signal carries
// the direction just used.
void CReportListCtrl::OnColumnClick(int column) {
    const bool ascending = column != m_pHeader->GetSortColumn() || !m_pHeader->IsSortAscending();
    if (column == m_nIpColumn) {
        SortByValue(column, ascending, false);
    } else if (column == m_nNumberColumn) {
        SortByValue(column, ascending, true);
    } else {
        SortByText(column, ascending);
    }
    emit columnSorted(ascending, column);
}

namespace {
// Reduces QString::compare's result of any magnitude to -1, 0 or 1.
int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Four numbers of a dotted address; false when the text does not read as one.
bool ReadAddress(const QString& s, std::array<int, 4>& out) {
    const QByteArray b = s.trimmed().toUpper().toLatin1();
    return std::sscanf(b.constData(), "%d.%d.%d.%d", &out[0], &out[1], &out[2], &out[3]) == 4;
}
}  // namespace

int CReportListCtrl::CompareText(const QString& a, const QString& b) {
    // Ignores case by upper-casing both trimmed strings, so "abc " equals " ABC".
    return Sign(QString::compare(a.trimmed().toUpper(), b.trimmed().toUpper()));
}

int CReportListCtrl::CompareIp(const QString& a, const QString& b) {
    std::array<int, 4> x{}, y{};
    const bool okA = ReadAddress(a, x);
    const bool okB = ReadAddress(b, y);
    // Cells that are no address sort before every address, among themselves as text.
    if (!okA || !okB) {
        if (okA != okB) {
            return okA ? 1 : -1;
        }
        return CompareText(a, b);
    }
    for (int i = 0; i < 4; ++i) {
        if (x[size_t(i)] != y[size_t(i)]) {
            return x[size_t(i)] < y[size_t(i)] ? -1 : 1;
        }
    }
    return 0;
}

int CReportListCtrl::CompareNumber(const QString& a, const QString& b) {
    bool ok = false;
    // Cells that do not parse as numbers count as 0, so "n/a" equals "0" and sorts between
    // negatives and positives.
    double x = a.trimmed().toUpper().toDouble(&ok);
    if (!ok) {
        x = 0;
    }
    double y = b.trimmed().toUpper().toDouble(&ok);
    if (!ok) {
        y = 0;
    }
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Text narrower than width returns unchanged; otherwise characters are chopped from the end until
// text plus "..." is narrower than width, keeping at least one character, so a very narrow cell
// can still overflow.
QString CReportListCtrl::FitText(const QFontMetrics& fm, const QString& text, int width) {
    if (text.isEmpty() || fm.horizontalAdvance(text) < width) {
        return text;
    }
    const int dots = fm.horizontalAdvance(QStringLiteral("..."));
    QString s = text;
    while (s.size() > 1 && fm.horizontalAdvance(s) + dots >= width) {
        s.chop(1);
    }
    return s + QStringLiteral("...");
}

bool CReportListCtrl::HighlightsCell(int column) const {
    // Only columns right of the cell focus column qualify; the default -1 lets every column
    // qualify.
    return m_bCellHighlight && column > m_nCellFocusColumn;
}

void CReportListCtrl::OnCheckClick(int item) {
    SetCheck(item, !GetCheck(item));
}

// Remembers the clicked column for the delegate's cell highlight, or -1 outside any cell. With
// check boxes on, a left click anywhere on a row, not only on the box, toggles its check before
// the base class handles selection. The whole viewport repaints so the previously highlighted cell
// is cleared.
void CReportListCtrl::mousePressEvent(QMouseEvent* e) {
    const QModelIndex idx = indexAt(e->pos());
    m_nClickedSubItem = idx.isValid() ? idx.column() : -1;
    if (idx.isValid() && m_bCheckBoxes && e->button() == Qt::LeftButton) {
        OnCheckClick(indexOfTopLevelItem(itemFromIndex(idx)));
    }
    QTreeWidget::mousePressEvent(e);
    viewport()->update();
}

// Delete reports the selected-row count and is swallowed even when nothing is selected; Ctrl+A
// selects every row except in single-selection mode.
void CReportListCtrl::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Delete) {
        if (GetSelectedCount() > 0) {
            emit deleteKeyPressed(GetSelectedCount());
        }
        return;
    }
    if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier)) {
        if (selectionMode() != QAbstractItemView::SingleSelection) {
            SelectAll();
        }
        return;
    }
    const QString t = e->text();
    if (!t.isEmpty() && !(e->modifiers() & Qt::ControlModifier)) {
        // Every typed character goes to the owner, control characters (Backspace, Enter, Esc)
        // included; the list does no keyboard search of its own. Enter and Esc still reach the
        // dialog's default and cancel buttons.
        emit characterTyped(t.at(0).unicode(), e->isAutoRepeat() ? 2 : 1, int(e->nativeScanCode()));
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
            QTreeWidget::keyPressEvent(e);
        }
        return;
    }
    // Keys reaching here have no text or come with Ctrl; a printable Ctrl combination is dropped,
    // and the rest, such as arrows, go to the base view.
    if (!t.isEmpty() && t.at(0).isPrint()) {
        return;  // Ctrl with a character: nothing
    }
    QTreeWidget::keyPressEvent(e);
}

bool CReportListCtrl::viewportEvent(QEvent* e) {
    // Tool-tip requests are answered from the row's stored tips and always consumed; an empty tip
    // hides any tip on screen.
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        const QModelIndex idx = indexAt(he->pos());
        const QString tip =
            idx.isValid() ? GetToolTipFor(indexOfTopLevelItem(itemFromIndex(idx)), idx.column()) : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(he->globalPos(), tip, viewport());
        }
        return true;
    }
    return QTreeWidget::viewportEvent(e);
}
