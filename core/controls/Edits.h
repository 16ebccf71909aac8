#pragma once

// Line edits that restrict what the user can type.
//   CNoQuoteEdit: refuses a typed apostrophe with a message.
//   CMacEdit: twelve hex digits in Qt's input mask HH:HH:HH:HH:HH:HH (typing overwrites, colons
//     are fixed); pastes of any kind lose colons, dashes and blanks first. An entry that cannot
//     be part of a 12-digit address is refused with a message, never shortened.
//   CFilterEdit: SetFilter(max length, FILTER_*) lets only that mode's characters through.

#include <QLineEdit>

class QContextMenuEvent;
class QDropEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;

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
    // The hex digits the field holds, in their case; returns their number (12 for a whole ID).
    int GetHexDigits(QString& out) const;
    // Shows text; colons, dashes and blanks around its digits are dropped first.
    void SetText(const QString& text);
    // An entry that could not be part of a 12-digit address was refused since the field last
    // changed: what the field shows is then not what the user meant.
    bool EntryRefused() const { return m_bRefused; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void Paste(const QString& text);
    void RefuseEntry();
    int EntryEnd() const;
    void KeepCursorInEntry();
    bool m_bRefused = false;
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
