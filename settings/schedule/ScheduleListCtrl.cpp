/*
 * Implements the week table. InitScheduleList builds seven day rows, each with a day label, a
 * template drop-down in column 1 and four slot texts in columns 2 to 5. A user choice in a
 * drop-down looks the template up by type and index. It then fills the row's slots or clears them,
 * and emits RowTemplateChanged. The wheel is swallowed on the table and on the drop-downs, so
 * scrolling cannot change a choice or move the fixed grid.
 */
#include "settings/schedule/ScheduleListCtrl.h"

#include <QHeaderView>
#include <QWheelEvent>

#include "core/controls/Prompt.h"
#include "core/schedule/ScheduleModel.h"
#include "settings/schedule/ScheduleRules.h"

namespace {

// Uses a zeroed record with just the index set, so the name does not depend on any stored
// template.
QString DefaultTemplateName(int tindex) {
    TemplateRecord t{};
    t.tindex = tindex;
    return TemplateDisplayName(t);
}

}  // namespace

// Accepting the event without calling the base handler means the wheel never changes the current
// item.
void CScheduleComboBox::wheelEvent(QWheelEvent* e) {
    e->accept();
}

CScheduleListCtrl::CScheduleListCtrl(QWidget* parent) : QTableWidget(parent) {
    setProperty("ctrlId", 1082);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    setSortingEnabled(false);
    viewport()->setCursor(Qt::PointingHandCursor);
}

// Same for the table: no base handler, so the fixed seven-row grid never scrolls by the wheel.
void CScheduleListCtrl::wheelEvent(QWheelEvent* e) {
    e->accept();
}

void CScheduleListCtrl::InitScheduleList(int type) {
    m_nType = type;
    clear();
    setColumnCount(6);
    setRowCount(7);
    const QStringList heads = {PromptText(900006, "Week"),  PromptText(900007, "Template"),
                               PromptText(900008, "Slot1"), PromptText(900009, "Slot2"),
                               PromptText(900010, "Slot3"), PromptText(900011, "Slot4")};
    setHorizontalHeaderLabels(heads);
    const int widths[] = {100, 110, 120, 120, 120, 120};
    for (int c = 0; c < 6; ++c)
        setColumnWidth(c, widths[c]);
    const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    const int rowHeight = fontMetrics().height() + 10;
    for (int r = 0; r < 7; ++r) {
        setRowHeight(r, rowHeight);
        // Day text ids run from 900012 for Sunday to 900018 for Saturday, matching row = week
        // value.
        auto* day = new QTableWidgetItem(PromptText(900012 + r, days[r]));
        day->setTextAlignment(Qt::AlignCenter);
        setItem(r, 0, day);
        for (int c = 2; c < 6; ++c)
            setItem(r, c, new QTableWidgetItem(QStringLiteral("00:00:00-00:00:00")));
        auto* combo = new CScheduleComboBox(this);
        combo->m_nRow = r;
        // Drop-downs start with the default names; RefreshTemplateNames later replaces them with
        // the names built from stored records.
        for (int t = 0; t < kTemplatesPerType; ++t)
            combo->addItem(DefaultTemplateName(t));
        combo->setCurrentIndex(0);
        // activated fires only on a user choice, not on setCurrentIndex. So loading rows through
        // ShowRowTemplate or ClearRowSlots never triggers a lookup or RowTemplateChanged.
        connect(combo, &QComboBox::activated, this, [this, r](int) { OnRowTemplateChanged(r); });
        setCellWidget(r, 1, combo);
    }
}

CScheduleComboBox* CScheduleListCtrl::Combo(int row) const {
    return qobject_cast<CScheduleComboBox*>(cellWidget(row, 1));
}

void CScheduleListCtrl::SetComboValue(int value) {
    for (int r = 0; r < rowCount(); ++r) {
        if (CScheduleComboBox* c = Combo(r))
            c->m_nValue = value;
    }
}

void CScheduleListCtrl::ResetScheduleRows() {
    for (int r = 0; r < rowCount(); ++r)
        ClearRowSlots(r, 0);
}

void CScheduleListCtrl::ClearRowSlots(int row, int tindex) {
    if (CScheduleComboBox* c = Combo(row))
        c->setCurrentIndex(tindex);
    for (int col = 2; col < 6; ++col) {
        if (QTableWidgetItem* it = item(row, col))
            it->setText(QStringLiteral("00:00:00-00:00:00"));
    }
}

void CScheduleListCtrl::ShowRowTemplate(int week, int templetId) {
    if (week < 0 || week >= rowCount())
        return;
    TemplateRecord t{};
    t.id = templetId;
    // An id the database cannot return, or a stored tindex outside 0 to kTemplatesPerType-1, falls
    // back to a zeroed record. That record has index 0 and all four slots disabled, which SlotText
    // shows as 00:00:00-00:00:00.
    if (DbGetTemplateById(&t) != 0)
        t = TemplateRecord{};
    if (t.tindex < 0 || t.tindex >= kTemplatesPerType)
        t = TemplateRecord{};
    if (CScheduleComboBox* c = Combo(week))
        c->setCurrentIndex(t.tindex);
    for (int i = 0; i < 4; ++i) {
        if (QTableWidgetItem* it = item(week, 2 + i))
            it->setText(SlotText(t.slot[i]));
    }
}

void CScheduleListCtrl::RefreshTemplateNames() {
    const QStringList names = TemplateNames(m_nType);
    for (int r = 0; r < rowCount(); ++r) {
        CScheduleComboBox* c = Combo(r);
        if (c == nullptr)
            continue;
        // Every drop-down goes back to index 0, but the slot cells are not touched. They keep
        // showing the previous template until rows are loaded again.
        c->clear();
        c->addItems(names);
        c->m_nRow = r;
        c->setCurrentIndex(0);
    }
}

void CScheduleListCtrl::Selection(int tindexByWeekday[7]) const {
    for (int r = 0; r < 7; ++r) {
        const CScheduleComboBox* c = Combo(r);
        // A missing drop-down, or an empty one with currentIndex -1, reports template 0. The
        // caller's array must hold seven entries.
        tindexByWeekday[r] = c != nullptr && c->currentIndex() >= 0 ? c->currentIndex() : 0;
    }
}

void CScheduleListCtrl::OnRowTemplateChanged(int row) {
    CScheduleComboBox* c = Combo(row);
    if (c == nullptr)
        return;
    TemplateRecord t{};
    t.type = m_nType;
    t.tindex = c->currentIndex();
    // If found, the template is looked up again by its id and fills the row. If not found, the row
    // keeps the chosen index and shows empty slots.
    if (DbGetTemplateByIndex(&t) == 0)
        ShowRowTemplate(row, t.id);
    else
        ClearRowSlots(row, t.tindex);
    emit RowTemplateChanged(row);
}
