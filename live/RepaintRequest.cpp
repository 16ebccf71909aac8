#include "live/RepaintRequest.h"

#include <QMetaObject>
#include <QPointer>
#include <mutex>

namespace {
// Held while a request is built and posted, and taken first by the request when it runs: the
// captures are then ordered before their use by a lock every checker sees (Qt's own event queue
// lock is futex-based and invisible to ThreadSanitizer). Never held while a request runs.
std::mutex g_postLock;
}  // namespace

void QueueRepaint(QWidget* widget, std::atomic<bool>* pending, std::function<void()> shown) {
    if (pending->exchange(true)) {
        return;  // one repaint is already on its way
    }
    QPointer<QWidget> self(widget);
    std::lock_guard post(g_postLock);
    QMetaObject::invokeMethod(
        widget,
        [self, pending, shown = std::move(shown)] {
            { std::lock_guard posted(g_postLock); }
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
