/*
 * Stacks two auto-repeating arrow buttons in a zero-margin column and connects their clicks to
 * Step, which rewrites the number in the buddy edit. An event filter on the buddy keeps this
 * control enabled exactly when the edit is, and turns Up and Down key presses in the edit into
 * steps. The buddy must be non-null, since the constructor uses it at once.
 */
#include "core/controls/SpinButtons.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

CSpinButtons::CSpinButtons(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), m_pBuddy(buddy), m_nMin(minimum), m_nMax(maximum) {
    m_pUp = new QToolButton(this);
    m_pDown = new QToolButton(this);
    m_pUp->setArrowType(Qt::UpArrow);
    m_pDown->setArrowType(Qt::DownArrow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* b : {m_pUp, m_pDown}) {
        // A held arrow emits clicked repeatedly, one step each; NoFocus keeps keyboard focus in
        // the buddy edit.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(16, 11);
        layout->addWidget(b);
    }
    connect(m_pUp, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_pDown, &QToolButton::clicked, this, [this] { Step(-1); });
    m_pBuddy->installEventFilter(this);
    // EnabledChange only reports later changes, so the current state is copied once here.
    setEnabled(m_pBuddy->isEnabled());
}

void CSpinButtons::Step(int delta) {
    bool ok = false;
    int value = m_pBuddy->text().trimmed().toInt(&ok);
    // Text that is not a whole number counts as the minimum: with range 0..99, an empty edit
    // stepped up shows 1.
    if (!ok)
        value = m_nMin;
    const int next = std::clamp(value + delta, m_nMin, m_nMax);
    const QString before = m_pBuddy->text();
    m_pBuddy->setText(QString::number(next));
    // Compares text, not value: at maximum 99, "099" stepped up becomes "99" and still signals,
    // while "99" does not.
    if (m_pBuddy->text() != before)
        emit Stepped();
}

bool CSpinButtons::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_pBuddy) {
        if (e->type() == QEvent::EnabledChange) {
            setEnabled(m_pBuddy->isEnabled());
        } else if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                Step(key == Qt::Key_Up ? 1 : -1);
                // Returning true consumes the key, so the edit never sees Up or Down.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}
