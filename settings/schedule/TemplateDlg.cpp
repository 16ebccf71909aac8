/*
 * Edits the templates of one type: a list of kTemplatesPerType names on the left, and on the right
 * four slots, each with a check box and start and stop time pickers. Selecting a row loads that
 * template into the pickers. Row 0 shows no slot, and row 1 shows one slot over the whole day; in
 * both rows the controls are disabled. Other rows are read from the database. Renames in the list
 * stay marked in m_bNameChanged until they are stored. Save checks the slots, writes the selected
 * template, then writes the name of each other renamed row, and the dialog stays open.
 */
#include "settings/schedule/TemplateDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/controls/Edits.h"
#include "core/controls/Prompt.h"
#include "core/lang/Language.h"
#include "core/schedule/ScheduleModel.h"
#include "settings/schedule/ScheduleRules.h"
#include "users/rights/UserRights.h"

namespace {

// Names are edited in place: at most 14 characters, no apostrophe.
class CNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A new editor is made for each in-place edit, as the child of the parent the view passes, and
    // is limited to 14 characters.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* edit = new CNoQuoteEdit(parent);
        edit->setMaxLength(14);
        return edit;
    }
};

// Stored fields that do not form a valid time, such as hour 24, show as 00:00:00 instead of an
// invalid QTime.
QTime TimeOf(int h, int m, int s) {
    return QTime(h, m, s).isValid() ? QTime(h, m, s) : QTime(0, 0, 0);
}

}  // namespace

CTemplateDlg::CTemplateDlg(int type, QWidget* parent) : QDialog(parent), m_nType(type) {
    setProperty("ctrlId", 217);
    setWindowTitle(QStringLiteral("Time Template"));
    m_pList = new QListWidget(this);
    m_pList->setProperty("ctrlId", 1093);
    m_pList->setItemDelegate(new CNameDelegate(m_pList));
    m_pList->setEditTriggers(QAbstractItemView::DoubleClicked);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setFixedWidth(140);

    auto* grid = new QGridLayout();
    auto* startLabel = new QLabel(QStringLiteral("Start time"), this);
    startLabel->setProperty("ctrlId", 1178);
    auto* stopLabel = new QLabel(QStringLiteral("Stop time"), this);
    stopLabel->setProperty("ctrlId", 1179);
    grid->addWidget(startLabel, 0, 1);
    grid->addWidget(stopLabel, 0, 3);
    // Slot k gets control ids 1094+k for its check, 1098+2k for start and 1099+2k for stop; slot 2
    // (k=1) uses 1095, 1100 and 1101.
    for (int k = 0; k < 4; ++k) {
        m_pCheck[k] = new QCheckBox(QStringLiteral("Slot%1").arg(k + 1), this);
        m_pCheck[k]->setProperty("ctrlId", 1094 + k);
        m_pStart[k] = new QTimeEdit(this);
        m_pStart[k]->setProperty("ctrlId", 1098 + 2 * k);
        m_pStop[k] = new QTimeEdit(this);
        m_pStop[k]->setProperty("ctrlId", 1099 + 2 * k);
        for (QTimeEdit* e : {m_pStart[k], m_pStop[k]})
            e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        grid->addWidget(m_pCheck[k], k + 1, 0);
        grid->addWidget(m_pStart[k], k + 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("--"), this), k + 1, 2);
        grid->addWidget(m_pStop[k], k + 1, 3);
        // clicked fires only on user clicks, so setChecked in OnSelectRow does not reach this
        // lambda. OnSelectRow sets the pickers' state itself.
        connect(m_pCheck[k], &QCheckBox::clicked, this, [this, k](bool on) {
            m_pStart[k]->setEnabled(on);
            m_pStop[k]->setEnabled(on);
        });
    }
    m_pSave = new QPushButton(QStringLiteral("Save"), this);
    m_pSave->setProperty("ctrlId", 1);
    m_pSave->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setProperty("ctrlId", 2);
    connect(m_pSave, &QPushButton::clicked, this, &CTemplateDlg::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(m_pSave);
    buttons->addWidget(m_pCancel);
    auto* right = new QVBoxLayout();
    right->addLayout(grid);
    right->addStretch();
    right->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->addWidget(m_pList);
    top->addLayout(right);

    // TemplateNames has to return at least kTemplatesPerType names, indexed by tindex. m_names is
    // filled before itemChanged is connected, so building the list counts as no rename.
    const QStringList names = TemplateNames(m_nType);
    for (int t = 0; t < kTemplatesPerType; ++t) {
        m_names[t] = names[t];
        auto* item = new QListWidgetItem(RowIcon(false), m_names[t], m_pList);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    ResetPickers();
    for (QCheckBox* c : m_pCheck)
        c->setEnabled(false);
    connect(m_pList, &QListWidget::currentRowChanged, this, &CTemplateDlg::OnSelectRow);
    connect(m_pList, &QListWidget::itemChanged, this, &CTemplateDlg::OnItemChanged);
    // Set after the connects so that OnSelectRow runs for row 0 and gives it the marked picture.
    m_pList->setCurrentRow(0);
    TranslateWindow(this, QStringLiteral("TEMPLATEDLG"));
}

QIcon CTemplateDlg::RowIcon(bool selected) {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A clock face; the selected row's is filled and carries its hands.
    p.setPen(QPen(selected ? QColor(30, 110, 200) : QColor(150, 150, 150), 2));
    p.setBrush(selected ? QColor(205, 225, 250) : Qt::NoBrush);
    p.drawEllipse(QRectF(4, 4, 16, 16));
    if (selected) {
        p.drawLine(QPointF(12, 12), QPointF(12, 7));
        p.drawLine(QPointF(12, 12), QPointF(16, 12));
    }
    return QIcon(pm);
}

// Puts every picker back to 00:00:00 and disables it; the check boxes are left to the caller.
void CTemplateDlg::ResetPickers() {
    for (int k = 0; k < 4; ++k) {
        for (QTimeEdit* e : {m_pStart[k], m_pStop[k]}) {
            e->setTime(QTime(0, 0, 0));
            e->setEnabled(false);
        }
    }
}

// m_nSelected holds the previously marked row, so only that row's picture is reset. For row 1 the
// slot 1 stop becomes 23:59:59 while its start stays 00:00:00 from ResetPickers.
void CTemplateDlg::OnSelectRow(int row) {
    if (row < 0)
        return;
    // The picture marks the row whose slots the pickers show, also while the list has no focus.
    if (m_nSelected >= 0 && m_nSelected < m_pList->count())
        m_pList->item(m_nSelected)->setIcon(RowIcon(false));
    m_pList->item(row)->setIcon(RowIcon(true));
    m_nSelected = row;
    ResetPickers();
    if (row == 0) {
        for (QCheckBox* c : m_pCheck) {
            c->setEnabled(false);
            c->setChecked(false);
        }
        return;
    }
    if (row == 1) {
        for (int k = 0; k < 4; ++k) {
            m_pCheck[k]->setEnabled(false);
            m_pCheck[k]->setChecked(k == 0);
        }
        m_pStop[0]->setTime(QTime(23, 59, 59));
        return;
    }
    TemplateRecord rec{};
    rec.type = m_nType;
    rec.tindex = row;
    const bool read = DbGetTemplateByIndex(&rec) == 0;
    // When the read fails, the checks are enabled but unticked and the pickers stay disabled at
    // midnight. After a good read, each slot's pickers are enabled only when the slot is in use.
    for (int k = 0; k < 4; ++k) {
        m_pCheck[k]->setEnabled(true);
        const TemplateSlot& s = rec.slot[k];
        m_pCheck[k]->setChecked(read && s.enable != 0);
        if (read) {
            m_pStart[k]->setEnabled(s.enable != 0);
            m_pStop[k]->setEnabled(s.enable != 0);
            m_pStart[k]->setTime(TimeOf(s.hourbegin, s.minubegin, s.secondbegin));
            m_pStop[k]->setTime(TimeOf(s.hourend, s.minuend, s.secondend));
        }
    }
}

// itemChanged also fires for the picture changes made by OnSelectRow. Comparing the text with
// m_names keeps those from counting as renames. A row renamed and then renamed back stays marked.
void CTemplateDlg::OnItemChanged(QListWidgetItem* item) {
    const int row = m_pList->row(item);
    if (row < 0 || row >= kTemplatesPerType)
        return;
    if (item->text() != m_names[row]) {
        m_bNameChanged[row] = true;
        m_names[row] = item->text();
    }
}

// Every slot is taken from the controls whatever its enabled state, so an unticked slot is written
// with its picker times. FirstBadSlot looks at ticked slots only; a ticked slot from 08:00:00 to
// 08:00:00 is refused because its stop is not later than its start. The check record carries only
// the slots.
void CTemplateDlg::accept() {
    if (CheckUserRights(this) == 0)
        return;
    TemplateSlot spans[4] = {};
    TemplateRecord check{};
    for (int k = 0; k < 4; ++k) {
        TemplateSlot& s = spans[k];
        s.enable = m_pCheck[k]->isChecked() ? 1 : 0;
        const QTime a = m_pStart[k]->time();
        const QTime b = m_pStop[k]->time();
        s.hourbegin = a.hour();
        s.minubegin = a.minute();
        s.secondbegin = a.second();
        s.hourend = b.hour();
        s.minuend = b.minute();
        s.secondend = b.second();
        check.slot[k] = s;
    }
    if (FirstBadSlot(check) >= 0) {
        ShowPrompt(this, PromptText(500006, "The stop time must be greater than the starting time."));
        return;
    }
    // currentRow is negative only while the list has no current row; nothing is written then.
    const int row = m_pList->currentRow();
    if (row < 0) {
        fprintf(stderr, "Save Template Fail.\n");
        return;
    }
    // A name stays marked as changed until it is stored, so a failed save is retried by the next.
    const QString name = m_pList->item(row)->text();
    bool ok = SaveTemplateSlots(m_nType, row, spans, m_bNameChanged[row] ? &name : nullptr) == 0;
    if (ok)
        m_bNameChanged[row] = false;
    // Each other renamed row is stored by name alone. A failure turns the prompt into "Failed!"
    // but does not stop the remaining rows, and it leaves that row marked.
    for (int t = 0; t < kTemplatesPerType; ++t) {
        if (t == row || !m_bNameChanged[t])
            continue;
        if (SaveTemplateName(m_nType, t, m_pList->item(t)->text()) == 0)
            m_bNameChanged[t] = false;
        else
            ok = false;
    }
    // QDialog::accept is never called, so the dialog stays open after either prompt.
    ShowPrompt(this, ok ? PromptText(900094, "Successfully.") : PromptText(900064, "Failed!"));
}
