#include "core/messages/Messages.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {
// Held while a message is built and posted, and taken by the receiver before it reads one: the
// message's fields are then ordered before their use by a lock ThreadSanitizer sees (Qt's event
// queue lock is futex-based and invisible to it). Never held while a handler runs.
std::mutex g_postLock;
}  // namespace

int UwmMessageOf(const QEvent* e) {
    if (e == nullptr || e->type() < QEvent::User || e->type() > QEvent::MaxUser) {
        return -1;
    }
    { std::lock_guard posted(g_postLock); }
    const auto* u = dynamic_cast<const UwmEvent*>(e);
    return u != nullptr ? u->Message() : -1;
}

void PostUwm(QObject* target, int message, WPARAM_T w, LPARAM_T l) {
    if (target != nullptr) {
        std::lock_guard post(g_postLock);
        QCoreApplication::postEvent(target, new UwmEvent(message, w, l));
    }
}

namespace {
struct SendState {
    std::mutex lock;
    std::condition_variable cond;
    bool running = false;
    bool done = false;
    bool abandoned = false;
};
}  // namespace

bool SendUwm(QObject* target, int message, WPARAM_T w, LPARAM_T l, const std::atomic<bool>* stop) {
    if (target == nullptr) {
        return false;
    }
    if (target->thread() == QThread::currentThread()) {
        UwmEvent e(message, w, l);
        QCoreApplication::sendEvent(target, &e);
        return true;
    }
    auto state = std::make_shared<SendState>();
    QPointer<QObject> guard(target);
    std::unique_lock post(g_postLock);
    const bool queued = QMetaObject::invokeMethod(
        target,
        [state, guard, message, w, l]() {
            { std::lock_guard posted(g_postLock); }
            {
                // A pointer parameter is only valid while the sender waits.
                std::lock_guard<std::mutex> g(state->lock);
                if (state->abandoned) {
                    return;
                }
                state->running = true;
            }
            if (guard) {
                UwmEvent e(message, w, l);
                QCoreApplication::sendEvent(guard.data(), &e);
            }
            std::lock_guard<std::mutex> g(state->lock);
            state->done = true;
            state->cond.notify_all();
        },
        Qt::QueuedConnection);
    post.unlock();
    if (!queued) {
        return false;
    }
    std::unique_lock<std::mutex> g(state->lock);
    while (!state->done) {
        // Once the handler runs it finishes soon (handlers never wait for workers), and the
        // parameters it reads may live on this stack, so only a pending call is given up.
        if (!state->running && stop != nullptr && stop->load()) {
            state->abandoned = true;
            return false;
        }
        if (!state->running && guard.isNull()) {
            state->abandoned = true;
            return false;
        }
        state->cond.wait_for(g, std::chrono::milliseconds(20));
    }
    return true;
}
