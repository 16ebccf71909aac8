/*
 * Turns the picker values into an ordered text range, a LogRecord into the five cells shown in the
 * list, and cells into CSV lines that keep each value as a plain text.
 */
#include "logmanager/LogRows.h"

#include <cstdio>

#include "users/log/LogWriter.h"

namespace logmgr {

namespace {
// Every field is zero-padded to a fixed width (hour 9 becomes "09"), so comparing the texts orders
// moments by time.
std::string Moment(QDate d, QTime t) {
    char text[64] = {};
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second());
    return text;
}

QString Utf8(const char* text, size_t size) {
    // A fixed-size field may fill its whole length with no NUL, so strnlen stops at the field's
    // size.
    return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, size)));
}

std::string Doubled(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out;
}
}  // namespace

std::pair<std::string, std::string> SearchRange(QDate startDate, QTime startTime, QDate endDate,
                                                QTime endTime) {
    std::string from = Moment(startDate, startTime);
    std::string to = Moment(endDate, endTime);
    // The comparison is on text, which matches time order only because Moment pads every field.
    if (from > to) {
        std::swap(from, to);
    }
    return {from, to};
}

QStringList RowCells(int number, const LogRecord& row) {
    // The event text appears in its own column and also starts the detail.
    QString detail = LogEventText(row.event);
    const QString object = LogObjectText(row.object);
    if (!object.isEmpty()) {
        detail += QLatin1Char(' ') + object;
    }
    const QString text = Utf8(row.detail, sizeof row.detail);
    if (!text.isEmpty()) {
        detail += QLatin1Char(' ') + text;
    }
    return {QString::number(number),
            Utf8(row.date, sizeof row.date) + QLatin1Char(' ') + Utf8(row.time, sizeof row.time),
            Utf8(row.user, sizeof row.user), LogEventText(row.event), detail};
}

std::string CsvCell(const QString& text) {
    std::string escaped;
    // toStdString yields UTF-8, whose multi-byte sequences never contain a backslash or apostrophe
    // byte, so such characters pass unchanged.
    for (char c : text.toStdString()) {
        if (c == '\\' || c == '\'') {
            escaped += '\\';
        }
        escaped += c;
    }
    // For a"b this gives the formula ="a""b", and then the field "=""a""""b""".
    const std::string formula = "=\"" + Doubled(escaped) + "\"";
    return "\"" + Doubled(formula) + "\"";
}

std::string CsvLine(const QStringList& cells) {
    std::string line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += CsvCell(cells[i]);
    }
    return line + "\r\n";
}

}  // namespace logmgr
