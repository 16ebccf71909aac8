#pragma once

// Line edits that restrict what the user can type.
//   CNoQuoteEdit: refuses a typed apostrophe with a message.
//   CMacEdit: twelve hex digits shown as XX:XX:XX:XX:XX:XX; Ctrl+A selects all. A typed or
//     pasted digit takes the place of the digit at the cursor, so the others never move.
//   CFilterEdit: SetFilter(max length, FILTER_*) lets only that mode's characters through.

#include <QLineEdit>

class QContextMenuEvent;
class QKeyEvent;

class CNoQuoteEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CNoQuoteEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

class CMacEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CMacEdit(QWidget* parent = nullptr);
    // The trimmed text reduced to its hex digits (at most 17); returns their number.
    int GetHexDigits(QString& out) const;
    void SetText(const QString& text, int changed);
    // Digits and colons of text, colons re-inserted after every second of the first 12 digits.
    static QString FormatMac(const QString& text);
    // As FormatMac; of a text of more than 12 digits only those from runStart on (the entry being
    // typed or pasted) stay, cut to 12: the field then holds that entry, never a mix moved along.
    // dropped: how many digits went from the front.
    static QString FormatMacAt(const QString& text, int runStart, int* dropped = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void OnUpdate();
    void BeginRun();
    void EnterDigits(const QString& input);
    void ShowFormatted(const QString& raw, int cursor);
    int m_nChanged = 0;
    int m_nRunStart = -1;  // digit index where the entry being typed began, -1 outside one
    QString m_strRunText;  // the text that entry left
    int m_nRunCursor = -1;  // and where it left the cursor
};

class CFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    enum : int {
        FILTER_DIAL = 0x01,
        FILTER_PRINTABLE = 0x10,
        FILTER_DIGITS = 0x20,
        FILTER_DIGITS_MAX = 0x40
    };
    explicit CFilterEdit(QWidget* parent = nullptr);
    void SetFilter(int maxLength, const int& flags);
    void SetMaxValue(int value) { m_nMaxValue = value; }
    int GetFilter() const { return m_nFilter; }

    // Whether a typed character passes the filter flags.
    static bool IsCharAllowed(int flags, char32_t ch);
    // The text after the check that follows every change (the text itself when it passes).
    static QString CheckText(int flags, int maxValue, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnUpdate();
    int m_nFilter = 0;
    int m_nMaxValue = 59;
};
