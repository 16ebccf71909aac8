#include "core/controls/Edits.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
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

constexpr int kIdDigits = 12;
constexpr int kIdLength = 17;  // XX:XX:XX:XX:XX:XX
constexpr char16_t kBlank = u'_';

// The mask's places: a colon after every pair.
bool IsDigitPlace(int pos) {
    return pos % 3 != 2;
}

// What a pasted address says once its separators are gone: colons, dashes and white space
// (an address copied from a label, a terminal or a web page carries any of them).
QString WithoutSeparators(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c != QLatin1Char(':') && c != QLatin1Char('-') && !c.isSpace()) {
            out.append(c);
        }
    }
    return out;
}

bool AllHex(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return IsHex(c.unicode()); });
}

int DigitPlacesFrom(int pos) {
    int n = 0;
    for (int i = std::max(pos, 0); i < kIdLength; ++i) {
        n += IsDigitPlace(i) ? 1 : 0;
    }
    return n;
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
    setInputMask(QStringLiteral("HH:HH:HH:HH:HH:HH;") + QChar(kBlank));
    connect(this, &QLineEdit::textChanged, this, [this]() { m_bRefused = false; });
}

int CMacEdit::GetHexDigits(QString& out) const {
    out.clear();
    for (const QChar c : text()) {
        if (IsHex(c.unicode())) {
            out.append(c);
        }
    }
    return int(out.size());
}

void CMacEdit::SetText(const QString& text) {
    const QString digits = WithoutSeparators(text);
    setText(digits);
    // A stored address the field cannot hold whole is shown in part, never taken for whole.
    m_bRefused = digits.size() > kIdDigits || !AllHex(digits);
    setCursorPosition(EntryEnd());
}

// Behind the last digit entered: where typing goes on.
int CMacEdit::EntryEnd() const {
    const QString shown = displayText();
    for (int i = std::min(int(shown.size()), kIdLength) - 1; i >= 0; --i) {
        if (IsDigitPlace(i) && shown.at(i) != QChar(kBlank)) {
            return IsDigitPlace(i + 1) ? i + 1 : std::min(i + 2, kIdLength);
        }
    }
    return 0;
}

// The mask lets the cursor stand on the blanks behind the entry (a click into the empty part
// of the field, End), where a key would go into a place with a gap before it or, at the very
// end, nowhere; it is brought back to where the entry goes on.
void CMacEdit::KeepCursorInEntry() {
    if (!hasSelectedText() && cursorPosition() > EntryEnd()) {
        setCursorPosition(EntryEnd());
    }
}

void CMacEdit::RefuseEntry() {
    m_bRefused = true;
    ShowPrompt(this, PromptText(900104, "Sth error with the ID of device."));
}

void CMacEdit::Paste(const QString& text) {
    const QString digits = WithoutSeparators(text);
    if (digits.isEmpty()) {
        return;
    }
    if (!AllHex(digits) || digits.size() > kIdDigits) {
        RefuseEntry();
        return;
    }
    // A whole address means the whole field, wherever the cursor was.
    if (digits.size() == kIdDigits) {
        selectAll();
    } else {
        KeepCursorInEntry();
    }
    const int at = hasSelectedText() ? selectionStart() : cursorPosition();
    if (digits.size() > DigitPlacesFrom(at)) {
        RefuseEntry();
        return;
    }
    insert(digits);
}

void CMacEdit::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Paste)) {
        // Ctrl+Shift+Insert pastes the X selection, as the line edit does on X11.
        const bool selection = e->key() == Qt::Key_Insert &&
                               e->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                               QGuiApplication::clipboard()->supportsSelection();
        if (!isReadOnly()) {
            Paste(QGuiApplication::clipboard()->text(selection ? QClipboard::Selection
                                                               : QClipboard::Clipboard));
        }
        return;
    }
    const QString t = e->text();
    const bool digit = t.size() == 1 && IsHex(t.at(0).unicode()) &&
                       !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (digit && !isReadOnly()) {
        KeepCursorInEntry();
        // A key behind a whole address: the address typed was longer than one can be.
        if (!hasSelectedText() && cursorPosition() >= kIdLength) {
            RefuseEntry();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
    KeepCursorInEntry();
}

void CMacEdit::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::MiddleButton && !isReadOnly() &&
        QGuiApplication::clipboard()->supportsSelection()) {
        // The press has put the cursor under the pointer.
        deselect();
        Paste(QGuiApplication::clipboard()->text(QClipboard::Selection));
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) {
        KeepCursorInEntry();
    }
}

void CMacEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    KeepCursorInEntry();
}

void CMacEdit::contextMenuEvent(QContextMenuEvent* e) {
    // The menu's Paste goes the way of Ctrl+V. Its entry is known by the shortcut shown beside it.
    const QString pasteKey = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    for (QAction* a : menu->actions()) {
        if (a->text().endsWith(QLatin1Char('\t') + pasteKey)) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, [this] { Paste(QGuiApplication::clipboard()->text()); });
        }
    }
    menu->exec(e->globalPos());
}

void CMacEdit::dropEvent(QDropEvent* e) {
    if (isReadOnly() || !e->mimeData()->hasText()) {
        QLineEdit::dropEvent(e);
        return;
    }
    e->acceptProposedAction();
    deselect();
    setCursorPosition(cursorPositionAt(e->position().toPoint()));
    Paste(e->mimeData()->text());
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
