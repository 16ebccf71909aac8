#include "core/controls/Edits.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>
#include <memory>

#include "core/controls/Prompt.h"

namespace {
// Keys that are no typed character: navigation, select-all, Enter/Esc/Tab for the dialog.
bool IsNonCharacterKey(QKeyEvent* e) {
    if (e->matches(QKeySequence::SelectAll)) {
        return true;
    }
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true;
        default:
            break;
    }
    return e->text().isEmpty() && !(e->modifiers() & Qt::ControlModifier);
}

// Ctrl+C, Backspace, Ctrl+V, Ctrl+X, Ctrl+Z always pass.
bool IsEditingControl(const QKeyEvent* e) {
    if (e->key() == Qt::Key_Backspace) {
        return true;
    }
    if (e->modifiers() & Qt::ControlModifier) {
        switch (e->key()) {
            case Qt::Key_C:
            case Qt::Key_V:
            case Qt::Key_X:
            case Qt::Key_Z:
                return true;
            default:
                return false;
        }
    }
    const QString t = e->text();
    if (t.size() == 1) {
        const ushort c = t.at(0).unicode();
        return c == 3 || c == 8 || c == 22 || c == 24 || c == 26;
    }
    return false;
}

bool IsHex(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

QString HexDigitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (IsHex(c.unicode())) {
            digits.append(c);
        }
    }
    return digits;
}

int HexBefore(const QString& text, int end) {
    int n = 0;
    for (int i = 0; i < std::min(end, int(text.size())); ++i) {
        n += IsHex(text.at(i).unicode()) ? 1 : 0;
    }
    return n;
}

// The text position just behind the digit-th hex digit.
int PositionAfterDigits(const QString& text, int digits) {
    int pos = 0;
    for (int seen = 0; pos < text.size() && seen < digits; ++pos) {
        seen += IsHex(text.at(pos).unicode()) ? 1 : 0;
    }
    return pos;
}

// Puts an entered digit where the cursor is: over the digit there, or past the colon after a
// full pair over the digit that follows; into a pair cut short by a deletion, or at the end,
// inserted. Returns the cursor behind it.
int PutDigit(QString& text, int at, QChar digit) {
    auto hexAt = [&text](int i) { return i >= 0 && i < text.size() && IsHex(text.at(i).unicode()); };
    int start = at;
    int end = at;
    while (hexAt(start - 1)) {
        --start;
    }
    while (hexAt(end)) {
        ++end;
    }
    int target = at;
    if (end - start >= 2 || end == text.size()) {
        if (!hexAt(at) && at - start >= 2 && at < text.size()) {
            target = at + 1;
        }
        if (hexAt(target)) {
            text[target] = digit;
            return target + 1;
        }
    }
    text.insert(target, digit);
    return target + 1;
}

// Pairs joined by colons, at most twelve digits, within the length: shown as it is, so a gap
// left by a deletion stays where it is until it is filled.
bool ShowsAsPairs(const QString& text, int maxLength) {
    int digits = 0;
    int run = 0;
    for (const QChar c : text) {
        if (IsHex(c.unicode())) {
            ++digits;
            if (++run > 2) {
                return false;
            }
        } else if (c == QLatin1Char(':')) {
            run = 0;
        } else {
            return false;
        }
    }
    return digits <= 12 && text.size() <= maxLength;
}
}  // namespace

void CNoQuoteEdit::keyPressEvent(QKeyEvent* e) {
    if (e->text() == QStringLiteral("'")) {
        ShowPrompt(this, PromptText(900059, "Not support!"));
        return;
    }
    QLineEdit::keyPressEvent(e);
}

CMacEdit::CMacEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this]() { OnUpdate(); });
}

int CMacEdit::GetHexDigits(QString& out) const {
    out.clear();
    for (const QChar c : text().trimmed()) {
        if (IsHex(c.unicode()) && out.size() < 17) {
            out.append(c);
        }
    }
    return int(out.size());
}

void CMacEdit::SetText(const QString& text, int changed) {
    m_nRunStart = -1;
    m_nChanged = changed;
    setText(text);
    if (text == this->text()) {
        OnUpdate();
    }
}

QString CMacEdit::FormatMacAt(const QString& text, int runStart, int* dropped) {
    const QString digits = HexDigitsOf(text);
    const int start = digits.size() > 12 ? std::clamp(runStart, 0, int(digits.size()) - 1) : 0;
    if (dropped != nullptr) {
        *dropped = start;
    }
    return digits.size() > 12 ? FormatMac(digits.mid(start, 12)) : FormatMac(text);
}

QString CMacEdit::FormatMac(const QString& text) {
    QString digits;
    int taken = 0;
    for (const QChar c : text.trimmed()) {
        if (taken >= 17) {
            break;
        }
        if (IsHex(c.unicode()) || c == QLatin1Char(':')) {
            ++taken;
            if (c != QLatin1Char(':') && digits.size() < 12) {
                digits.append(c);
            }
        }
    }
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % 2 == 0) {
            out.append(QLatin1Char(':'));
        }
        out.append(digits.at(i));
    }
    return out;
}

void CMacEdit::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Paste)) {
        EnterDigits(QGuiApplication::clipboard()->text());
        return;
    }
    if (IsNonCharacterKey(e) && e->key() != Qt::Key_Backspace) {
        m_nRunStart = -1;
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (IsEditingControl(e)) {
        m_nRunStart = -1;
        // A deletion is not re-formatted, so separators can be deleted.
        m_nChanged = e->key() == Qt::Key_Backspace ? 0 : 1;
        QLineEdit::keyPressEvent(e);
        return;
    }
    const QString t = e->text();
    if (t.size() == 1 && IsHex(t.at(0).unicode())) {
        EnterDigits(t);
    }
}

void CMacEdit::contextMenuEvent(QContextMenuEvent* e) {
    // The menu's Paste goes the way of Ctrl+V, or the line edit would insert and cut a whole address.
    // Its entry is known by the shortcut the menu shows beside it.
    const QString pasteKey = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    for (QAction* a : menu->actions()) {
        if (a->text().endsWith(QLatin1Char('\t') + pasteKey)) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this,
                    [this] { EnterDigits(QGuiApplication::clipboard()->text()); });
        }
    }
    menu->exec(e->globalPos());
}

void CMacEdit::BeginRun() {
    // Digits entered one after the other where the last left the cursor, or pasted, are one entry.
    if (m_nRunStart >= 0 && !hasSelectedText() && text() == m_strRunText &&
        cursorPosition() == m_nRunCursor) {
        return;
    }
    m_nRunStart = HexBefore(text(), hasSelectedText() ? selectionStart() : cursorPosition());
}

void CMacEdit::ShowFormatted(const QString& raw, int cursor) {
    int dropped = 0;
    const QString formatted = FormatMacAt(raw, m_nRunStart, &dropped);
    m_nRunStart = m_nRunStart >= 0 ? std::max(m_nRunStart - dropped, 0) : -1;
    if (formatted != text()) {
        blockSignals(true);
        setText(formatted);
        blockSignals(false);
    }
    setCursorPosition(PositionAfterDigits(formatted, HexBefore(raw, cursor) - dropped));
}

void CMacEdit::EnterDigits(const QString& input) {
    // No more than a whole address of one entry is ever kept: a long paste is cut before it is walked.
    const QString digits = HexDigitsOf(input).left(12);
    if (digits.isEmpty()) {
        return;
    }
    BeginRun();
    const QString before = text();
    QString t = before;
    int at = cursorPosition();
    if (hasSelectedText()) {
        at = selectionStart();
        // A selection to the end goes (nothing after it can move); inside the text the digits
        // take the selected places.
        if (at + selectedText().size() >= t.size()) {
            t.truncate(at);
        }
    }
    for (const QChar c : digits) {
        at = PutDigit(t, at, c);
    }
    m_nChanged = 0;
    if (ShowsAsPairs(t, maxLength())) {
        blockSignals(true);
        setText(t);
        blockSignals(false);
        setCursorPosition(at);
    } else {
        // More than 12 digits or a pair grown too long. Only the digits go in: colons left by
        // deletions must not count against the field's length.
        ShowFormatted(HexDigitsOf(t), HexBefore(t, at));
    }
    m_strRunText = text();
    m_nRunCursor = cursorPosition();
    if (text() != before) {
        emit textChanged(text());
        emit textEdited(text());
    }
}

void CMacEdit::OnUpdate() {
    if (m_nChanged != 1) {
        return;
    }
    m_nChanged = 0;
    m_nRunStart = -1;
    ShowFormatted(text(), cursorPosition());
}

CFilterEdit::CFilterEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this]() { OnUpdate(); });
}

void CFilterEdit::SetFilter(int maxLength, const int& flags) {
    if (maxLength > 0) {
        m_nFilter = flags;
        setMaxLength(maxLength);
    }
}

bool CFilterEdit::IsCharAllowed(int flags, char32_t ch) {
    if (ch == 3 || ch == 8 || ch == 22 || ch == 24 || ch == 26) {
        return true;
    }
    const bool digit = ch >= '0' && ch <= '9';
    if ((flags & (FILTER_DIGITS | FILTER_DIGITS_MAX)) && !digit) {
        return false;
    }
    if ((flags & FILTER_DIAL) && !digit && ch != '#' && ch != '*' && ch != '+' && ch != '-') {
        return false;
    }
    if ((flags & FILTER_PRINTABLE) && (ch < 32 || ch > 126)) {
        return false;
    }
    return true;
}

QString CFilterEdit::CheckText(int flags, int maxValue, const QString& text) {
    QString result = text;
    auto all = [&text](auto pred) {
        for (const QChar c : text) {
            if (!pred(c.unicode())) {
                return false;
            }
        }
        return true;
    };
    auto isDigit = [](char16_t c) { return c >= '0' && c <= '9'; };
    if ((flags & FILTER_DIGITS) && !all(isDigit)) {
        result.clear();
    }
    if ((flags & FILTER_DIAL) &&
        !all([&](char16_t c) { return isDigit(c) || c == '#' || c == '*' || c == '+' || c == '-'; })) {
        result.clear();
    }
    if ((flags & FILTER_PRINTABLE) && !all([](char16_t c) { return c >= 32 && c <= 126; })) {
        result.clear();
    }
    if (flags & FILTER_DIGITS_MAX) {
        if (!all(isDigit)) {
            result = QStringLiteral("00");
        } else if (!text.isEmpty()) {
            bool ok = false;
            const qulonglong v = text.toULongLong(&ok);
            // A number too long to read is above any maximum.
            if (!ok || v > qulonglong(std::max(maxValue, 0))) {
                result = QString::number(maxValue);
            }
        }
    }
    return result;
}

void CFilterEdit::keyPressEvent(QKeyEvent* e) {
    if (IsNonCharacterKey(e) || IsEditingControl(e) || m_nFilter == 0) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    const QString t = e->text();
    if (t.isEmpty() || IsCharAllowed(m_nFilter, t.at(0).unicode())) {
        QLineEdit::keyPressEvent(e);
    }
}

void CFilterEdit::OnUpdate() {
    if (m_nFilter == 0) {
        return;
    }
    const QString t = text();
    const QString checked = CheckText(m_nFilter, m_nMaxValue, t);
    if (checked != t) {
        blockSignals(true);
        setText(checked);
        blockSignals(false);
    }
}
