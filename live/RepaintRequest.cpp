#include "live/RepaintRequest.h"

#include <QMetaObject>
#include <QPointer>

void QueueRepaint(QWidget* widget, std::atomic<bool>* pending, std::function<void()> shown) {
    if (pending->exchange(true)) {
        return;  // one repaint is already on its way
    }
    QPointer<QWidget> self(widget);
    QMetaObject::invokeMethod(
        widget,
        [self, pending, shown = std::move(shown)] {
            if (self) {
                *pending = false;
                self->update();
                if (shown) {
                    shown();
                }
            }
        },
        Qt::QueuedConnection);
}
