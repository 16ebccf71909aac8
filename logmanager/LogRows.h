#pragma once

// What the log manager makes of table log: the search range, the texts of a row, and the CSV
// file. Pure functions, called on the GUI thread by CLogManagerDlg and by tests.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <string>
#include <utility>

#include "core/db/Records.h"

namespace logmgr {

// "yyyy-mm-dd hh:mm:ss" of the two pickers' moments, earlier first (text order), so a range
// entered backwards searches the same rows.
std::pair<std::string, std::string> SearchRange(QDate startDate, QTime startTime, QDate endDate,
                                                QTime endTime);

// The five cells of a row: running number, "date time", user, event text, detail text (event,
// then the object when there is one, then the detail when it is not empty, joined by blanks).
QStringList RowCells(int number, const LogRecord& row);

// One CSV cell: the text as the formula ="text" (backslashes and apostrophes escaped with a
// backslash, double quotes doubled), inside a quoted CSV field whose own quotes are doubled, so
// commas, quotes and line breaks of a value stay in its cell and it stays a plain text.
std::string CsvCell(const QString& text);
// The cells joined by commas and ended with CR LF.
std::string CsvLine(const QStringList& cells);

}  // namespace logmgr
