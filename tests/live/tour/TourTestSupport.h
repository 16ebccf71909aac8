// Shared set-up of the tour tests: cameras in the settings database, controls by their ids.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>
#include <QWidget>
#include <cstring>
#include <string>

#include "core/db/Db.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/WindowInput.h"

inline int AddTourCamera(const std::string& name, int groupId, const char* status = "1") {
    return ztx::test::AddTestCamera({.name = name, .status = status, .group = groupId});
}

template <typename T>
T* Ctrl(QWidget* root, unsigned id) {
    for (T* w : root->findChildren<T*>()) {
        if (w->property("ctrlId").toUInt() == id) {
            return w;
        }
    }
    ADD_FAILURE() << "no control " << id;
    return nullptr;
}

// A click on a check box's box (its centre may lie past the text of a wide box).
inline void ClickCheck(QWidget* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// A click on a row of a tree or list, in its viewport, as the mouse does it.
inline void ClickRow(QTreeWidget* view, QTreeWidgetItem* item, bool doubleClick = false) {
    view->scrollToItem(item);
    const QPoint at = view->visualItemRect(item).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    if (doubleClick) {
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
}

#include <QMenu>

using ztx::test::WithContextMenu;

// Clicks the menu item of a command id with the mouse.
inline void ClickMenuItem(QMenu* m, unsigned cmdId) {
    for (QAction* a : m->actions()) {
        if (a->property("cmdId").toUInt() == cmdId) {
            if (!a->isEnabled() || !a->isVisible()) {
                ADD_FAILURE() << "menu item " << cmdId << " is not available";
                m->close();  // an open menu would hold the test in its loop
                return;
            }
            QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
            return;
        }
    }
    ADD_FAILURE() << "no menu item " << cmdId;
    m->close();
}

// Left-button input through the window, the way a real mouse arrives.
inline void WindowMouse(QTest::MouseAction action, QWidget* w, QPoint pos, int delayMs = -1) {
    ztx::test::WindowMouse(action, w, pos, delayMs);
}
