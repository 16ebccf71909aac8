#pragma once

// An up-down control beside a numeric edit, its buddy: the arrows (and the Up and Down keys in
// the edit) step the edit's number by one within the control's range; the edit's own filter then
// applies its maximum. GUI thread only.

#include <QWidget>

class QLineEdit;
class QToolButton;

class CSpinButtons : public QWidget {
    Q_OBJECT
public:
    CSpinButtons(QLineEdit* buddy, int minimum, int maximum, QWidget* parent = nullptr);

    QToolButton* UpButton() const { return m_pUp; }
    QToolButton* DownButton() const { return m_pDown; }
    // Steps the buddy's number by delta (+1 or -1), kept within the range.
    void Step(int delta);

signals:
    // The buddy's text was changed by a step.
    void Stepped();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLineEdit* m_pBuddy;
    QToolButton* m_pUp;
    QToolButton* m_pDown;
    int m_nMin;
    int m_nMax;
};
