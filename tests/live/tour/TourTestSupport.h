// Shared set-up of the tour tests: cameras in the settings database, controls by their ids.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>
#include <QWidget>
#include <cstring>
#include <string>

#include "app/db/Db.h"

inline int AddTourCamera(const std::string& name, int groupId, const char* status = "1") {
    CameraRecord cam{};
    std::strcpy(cam.ip, "127.0.0.1");
    std::strcpy(cam.status, status);
    std::strcpy(cam.type, "1");
    std::strcpy(cam.streammode, "0");
    DeviceRecord device{};
    std::snprintf(device.name, sizeof device.name, "%s", name.c_str());
    ProfileRecord profile{};
    std::strcpy(profile.protocol, "1");
    std::strcpy(profile.rtspurl, "rtsp://127.0.0.1:9/none");
    EXPECT_EQ(DbAddCamera(&cam, &device, &profile, &profile, groupId), 0);
    return cam.id;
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

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWindow>
#include <functional>

// A right click through the window system; while the menu it opens is shown, `use` gets it.
inline bool WithContextMenu(QWidget* w, QPoint pos, const std::function<void(QMenu*)>& use) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (m != nullptr && m->isVisible() && !seen) {
            seen = true;
            poll.stop();
            use(m);
        }
    });
    poll.start(5);
    QWindow* window = w->window()->windowHandle();
    const QPoint at = window->mapFromGlobal(w->mapToGlobal(pos));
    QTest::mousePress(window, Qt::RightButton, {}, at);
    QTest::mouseRelease(window, Qt::RightButton, {}, at);
    (void)QTest::qWaitFor([&] { return seen; }, 3000);
    return seen;
}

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
    QWindow* window = w->window()->windowHandle();
    const QPoint at = window->mapFromGlobal(w->mapToGlobal(pos));
    if (action == QTest::MousePress) {
        QTest::mousePress(window, Qt::LeftButton, {}, at, delayMs);
    } else if (action == QTest::MouseRelease) {
        QTest::mouseRelease(window, Qt::LeftButton, {}, at, delayMs);
    } else {
        QTest::mouseMove(window, at, delayMs);
    }
}
