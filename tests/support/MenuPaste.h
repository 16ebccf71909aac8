#pragma once

// Pastes into a line edit the way a person does with the mouse: the right button opens the
// field's own menu and its Paste entry is chosen with the keys. GUI thread only.

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "tests/fixtures/Wait.h"

// True once Paste was chosen; false when the menu held none.
inline bool PasteFromMenu(QLineEdit& e) {
    bool pasted = false;
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        pick.stop();
        for (QAction* a : menu->actions()) {
            if (!pasted && a->text().startsWith(QLatin1String("&Paste"))) {
                pasted = true;
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        }
        if (!pasted) {
            menu->close();
        }
    });
    pick.start(20);
    QWindow* window = e.window()->windowHandle();
    const QPoint at = window->mapFromGlobal(e.mapToGlobal(e.rect().center()));
    QTest::mousePress(window, Qt::RightButton, {}, at);
    QTest::mouseRelease(window, Qt::RightButton, {}, at);
    // Where the menu pops up without waiting for the choice, the choice is waited for here.
    QTest::qWaitFor([&] { return pasted || !pick.isActive(); }, ztx::fixtures::kDeadlineMs);
    return pasted;
}
