/*
 * Builds the log manager dialog: a log-type combo, start and end date and time pickers, Search and
 * Export buttons, and a report list. OnSearch turns the pickers into a text range with
 * logmgr::SearchRange, fetches rows with DbGetLogs, fills the list through logmgr::RowCells, and
 * stores each row's log id as item user data. The delete commands read that id back through RowId
 * to remove database rows. Export goes through ExportRows, which takes a path from the test hook
 * or a save dialog and writes the list's displayed texts as CSV through logmgr::CsvLine.
 * RegisterLogManager binds a fresh modal dialog to the main frame's command.
 */
#include "logmanager/LogManagerDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QTimeEdit>
#include <memory>

#include "core/controls/FileDialogs.h"
#include "core/controls/Prompt.h"
#include "core/controls/ReportListCtrl.h"
#include "core/db/Db.h"
#include "core/lang/Language.h"
#include "logmanager/LogRows.h"
#include "shell/MainFrame.h"

namespace {
// A function-local static holds the hook set by SetSavePathHook; while it is empty, ExportRows
// shows the save dialog.
CLogManagerDlg::SavePathHook& SaveHook() {
    static CLogManagerDlg::SavePathHook hook;
    return hook;
}

// The log row id of a list row is kept in its user data.
int RowId(const CReportListCtrl* list, int row) {
    // OnSearch stored the log id as a pointer-sized integer, and this turns it back into an int.
    return static_cast<int>(reinterpret_cast<intptr_t>(list->GetItemUserData(row)));
}

// Restores the cursor when the scope ends, so every early return in the search and delete handlers
// drops the wait cursor too.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// RowCells yields five cells and export reads five texts per row, so both must agree with this
// count.
constexpr int kColumns = 5;
}  // namespace

void CLogManagerDlg::SetSavePathHook(SavePathHook hook) {
    SaveHook() = std::move(hook);
}

CLogManagerDlg::CLogManagerDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Log Manager"));
    setProperty("ctrlId", 522u);
    m_pType = new QComboBox(this);
    m_pType->setProperty("ctrlId", 1185u);
    // Both dates start at today; with the start time 00:00:00 and the end time 23:59:59, a first
    // search covers all of today.
    auto makeDate = [this](unsigned id) {
        auto* d = new QDateEdit(QDate::currentDate(), this);
        d->setProperty("ctrlId", id);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    auto makeTime = [this](unsigned id, QTime t) {
        auto* e = new QTimeEdit(t, this);
        e->setProperty("ctrlId", id);
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return e;
    };
    m_pStartDate = makeDate(1291);
    m_pStartTime = makeTime(1293, QTime(0, 0, 0));
    m_pEndDate = makeDate(1292);
    m_pEndTime = makeTime(1294, QTime(23, 59, 59));
    m_pSearch = new QPushButton(QStringLiteral("Search"), this);
    m_pSearch->setProperty("ctrlId", 1046u);
    m_pSearch->setAutoDefault(false);
    m_pExport = new QPushButton(QStringLiteral("Export"), this);
    m_pExport->setProperty("ctrlId", 1295u);
    m_pExport->setAutoDefault(false);
    m_pList = new CReportListCtrl(this);
    m_pList->setProperty("ctrlId", 1296u);

    TranslateWindow(this, QStringLiteral("LOGMANAGERDLG"));
    // The item data, 0 or 1, is the log type that OnSearch passes to DbGetLogs.
    m_pType->addItem(GetPromptText(910000, QStringLiteral("Event Log")), 0);
    m_pType->addItem(GetPromptText(910001, QStringLiteral("Alarm Log")), 1);
    m_pType->setCurrentIndex(0);

    m_pList->SetFullRowSelect(true);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const struct {
        int id;
        const char* text;
        int width;
    } columns[kColumns] = {{910002, "Index", 60},
                           {910003, "Datetime", 160},
                           {910004, "User", 120},
                           {910005, "Event/Alarm", 240},
                           {910006, "Detail", 240}};
    for (int c = 0; c < kColumns; ++c) {
        // Each title comes from its prompt id, with the English text as the fallback.
        m_pList->InsertColumnEx(c, GetPromptText(columns[c].id, QString::fromUtf8(columns[c].text)),
                                Qt::AlignLeft, columns[c].width);
    }
    m_pList->SetNumberColumn(0);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    // OnListMenu maps the requested position to the screen through the list's viewport.
    connect(m_pList, &QWidget::customContextMenuRequested, this, &CLogManagerDlg::OnListMenu);
    connect(m_pSearch, &QPushButton::clicked, this, &CLogManagerDlg::OnSearch);
    connect(m_pExport, &QPushButton::clicked, this, &CLogManagerDlg::OnExportButton);
    resize(860, 520);
    // Called once here so the controls have their geometry before any resize event arrives.
    Layout();
}

void CLogManagerDlg::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    Layout();
}

void CLogManagerDlg::Layout() {
    // Controls run left to right with a 6-pixel gap: the type combo at x=8, 110 wide, puts the
    // start date at x=124.
    int x = 8;
    auto place = [&x](QWidget* w, int width) {
        w->setGeometry(x, 6, width, 24);
        x += width + 6;
    };
    // Wide enough for the longest log type name of the chosen language.
    place(m_pType, std::max(110, m_pType->sizeHint().width()));
    place(m_pStartDate, 110);
    place(m_pStartTime, 90);
    place(m_pEndDate, 110);
    place(m_pEndTime, 90);
    place(m_pSearch, 80);
    place(m_pExport, 80);
    // The toolbar row spans y 6 to 30, and the list fills the rest from y=35; its height is kept
    // at zero or more for a very small dialog.
    m_pList->setGeometry(0, 35, width(), std::max(0, height() - 35 - 1));
}

void CLogManagerDlg::OnSearch() {
    const auto [from, to] = logmgr::SearchRange(m_pStartDate->date(), m_pStartTime->time(),
                                                m_pEndDate->date(), m_pEndTime->time());
    WaitCursor wait;
    // The list is cleared before the query, so a failed query leaves it empty.
    m_pList->DeleteAllItems();
    LogRecord* rows = nullptr;
    int count = 0;
    // On an error code, or when no array came back, nothing is listed; an array returned together
    // with an error is still freed.
    if (DbGetLogs(&rows, &count, m_pType->currentData().toInt(), from.c_str(), to.c_str()) != 0 ||
        rows == nullptr) {
        delete[] rows;
        return;
    }
    // The unique_ptr frees the array with delete[] when the method ends.
    const std::unique_ptr<LogRecord[]> owned(rows);
    for (int i = 0; i < count; ++i) {
        const QStringList cells = logmgr::RowCells(i + 1, rows[i]);
        // Each row is appended at the end, so the list keeps the order in which DbGetLogs returned
        // the rows, and the running number i+1 counts from 1.
        const int item = m_pList->InsertItemEx(m_pList->GetItemCount(), cells[0]);
        for (int c = 1; c < kColumns; ++c) {
            m_pList->SetItemTextEx(item, c, cells[c]);
        }
        m_pList->SetItemUserData(item, reinterpret_cast<void*>(static_cast<intptr_t>(rows[i].id)));
    }
}

// Positions are collected in ascending order; OnDelete relies on this when it walks them
// backwards.
std::vector<int> CLogManagerDlg::SelectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < m_pList->GetItemCount(); ++i) {
        if (m_pList->IsItemSelected(i)) {
            rows.push_back(i);
        }
    }
    return rows;
}

void CLogManagerDlg::OnExportButton() {
    // The button does nothing without a selection, yet it writes every listed row; the pop-up
    // menu's Export writes the selection only.
    if (m_pList->GetItemCount() == 0 || m_pList->GetSelectedCount() == 0) {
        return;
    }
    std::vector<int> all(static_cast<size_t>(m_pList->GetItemCount()));
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<int>(i);
    }
    ExportRows(all);
}

// An empty path counts as cancelled. The file holds the header titles and the row texts as the
// list shows them, so its text is in the current language.
bool CLogManagerDlg::ExportRows(const std::vector<int>& rows) {
    QString path;
    if (SaveHook()) {
        path = SaveHook()(this);
    } else {
        path = ChooseFileToSave(
            this, QString(),
            {FileFilter(GetPromptText(900292, QStringLiteral("Log Files")), QStringLiteral("*.csv")),
             FileFilter(GetPromptText(900291, QStringLiteral("All Files")), QStringLiteral("*"))},
            QStringLiteral("csv"));
    }
    if (path.isEmpty()) {
        return false;
    }
    std::string text;
    QStringList titles;
    for (int c = 0; c < kColumns; ++c) {
        titles << m_pList->headerItem()->text(c);
    }
    text += logmgr::CsvLine(titles);
    for (int row : rows) {
        QStringList cells;
        for (int c = 0; c < kColumns; ++c) {
            cells << m_pList->GetItemText(row, c);
        }
        text += logmgr::CsvLine(cells);
    }
    // Written aside and renamed, so a full disk never leaves half a file under the chosen name.
    QSaveFile file(path);
    // Failing to open, a short write and a failed commit all show the path with the error text and
    // return false.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        ShowPrompt(this, QStringLiteral("%1\n%2").arg(path, file.errorString()));
        return false;
    }
    ShowPrompt(this, GetPromptText(400094, QStringLiteral("Successfully.")));
    return true;
}

void CLogManagerDlg::OnListMenu(const QPoint& at) {
    QMenu menu(this);
    QAction* exportAction = menu.addAction(QStringLiteral("Export"));
    exportAction->setProperty("cmdId", static_cast<int>(ID_LOG_EXPORT));
    QAction* deleteAction = menu.addAction(QStringLiteral("Delete"));
    deleteAction->setProperty("cmdId", static_cast<int>(ID_LOG_DELETE));
    QAction* deleteAllAction = menu.addAction(QStringLiteral("Delete All"));
    deleteAllAction->setProperty("cmdId", static_cast<int>(ID_LOG_DELETE_ALL));
    TranslateMenu(&menu, QStringLiteral("OVLOGPOPMENU"));
    // Export and Delete need at least one selected row, and Delete All needs at least one listed
    // row.
    const bool rows = m_pList->GetItemCount() > 0;
    const bool selected = rows && m_pList->GetSelectedCount() > 0;
    exportAction->setEnabled(selected);
    deleteAction->setEnabled(selected);
    deleteAllAction->setEnabled(rows);
    // exec blocks until the menu closes; when it is dismissed, the result is null and no branch
    // runs.
    QAction* chosen = menu.exec(m_pList->viewport()->mapToGlobal(at));
    if (chosen == exportAction) {
        ExportRows(SelectedRows());
    } else if (chosen == deleteAction) {
        OnDelete();
    } else if (chosen == deleteAllAction) {
        OnDeleteAll();
    }
}

void CLogManagerDlg::OnDelete() {
    if (m_pList->GetSelectedCount() == 0) {
        return;
    }
    // A zero answer from the confirmation leaves the rows and the database as they are.
    if (ShowPrompt(this, GetPromptText(910008, QStringLiteral("Are you sure to delete these items?")),
                   true) == 0) {
        return;
    }
    WaitCursor wait;
    const std::vector<int> rows = SelectedRows();
    // From the last row up, so the positions still to visit stay valid. A row whose deletion
    // failed stays listed.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (DbDeleteLogById(RowId(m_pList, *it)) == 0) {
            m_pList->DeleteItemEx(*it);
        }
    }
    // Renumbering keeps the number column running from 1: deleting row 2 of 4 leaves 1, 2, 3.
    for (int i = 0; i < m_pList->GetItemCount(); ++i) {
        m_pList->SetItemTextEx(i, 0, QString::number(i + 1));
    }
}

void CLogManagerDlg::OnDeleteAll() {
    if (m_pList->GetItemCount() == 0) {
        return;
    }
    if (ShowPrompt(this, GetPromptText(910010, QStringLiteral("Are you sure to clear all items?")), true) ==
        0) {
        return;
    }
    WaitCursor wait;
    // Only the rows now listed are deleted, from the last row up, and a row whose deletion failed
    // stays in the list.
    for (int i = m_pList->GetItemCount() - 1; i >= 0; --i) {
        if (DbDeleteLogById(RowId(m_pList, i)) == 0) {
            m_pList->DeleteItemEx(i);
        }
    }
}

void RegisterLogManager() {
    // Each command builds a new dialog on the stack, which is destroyed when exec returns, so
    // every opening starts with an empty list.
    CMainFrame::RegisterDialog(ID_LOG_MANAGEMENT, [](QWidget* parent) {
        CLogManagerDlg dlg(parent);
        dlg.exec();
    });
}
