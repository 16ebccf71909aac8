#include "core/controls/Edits.h"

#include <QKeyEvent>

#include "core/controls/Prompt.h"

namespace {
// Keys that are no typed character: navigation, Enter/Esc/Tab for the dialog.
bool IsNonCharacterKey(const QKeyEvent* e) {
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
    m_nChanged = changed;
    setText(text);
    if (text == this->text()) {
        OnUpdate();
    }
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
    if (IsNonCharacterKey(e) && e->key() != Qt::Key_Backspace) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (IsEditingControl(e)) {
        // A deletion is not re-formatted, so separators can be deleted.
        m_nChanged = e->key() == Qt::Key_Backspace ? 0 : 1;
        QLineEdit::keyPressEvent(e);
        return;
    }
    const QString t = e->text();
    if (t.size() == 1 && IsHex(t.at(0).unicode())) {
        m_nChanged = 1;
        QLineEdit::keyPressEvent(e);
    }
}

void CMacEdit::OnUpdate() {
    if (m_nChanged != 1) {
        return;
    }
    m_nChanged = 0;
    const QString formatted = FormatMac(text());
    if (formatted != text()) {
        blockSignals(true);
        setText(formatted);
        blockSignals(false);
    }
    setCursorPosition(int(formatted.size()));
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
