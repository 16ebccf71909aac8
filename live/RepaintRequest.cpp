#include "live/RepaintRequest.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <mutex>

namespace {
// Held while a request is built and posted, and taken first by the request when it runs: the
// captures are then ordered before their use by a lock every checker sees (Qt's own event queue
// lock is futex-based and invisible to ThreadSanitizer). Never held while a request runs.
std::mutex g_postLock;
}  // namespace

void QueueRepaint(QWidget* widget, std::atomic<bool>* pending, std::function<void()> shown,
                  std::function<QRect()> area) {
    if (pending->exchange(true)) {
        return;  // one repaint is already on its way
    }
    QPointer<QWidget> self(widget);
    std::lock_guard post(g_postLock);
    QMetaObject::invokeMethod(
        widget,
        [self, pending, shown = std::move(shown), area = std::move(area)] {
            { std::lock_guard posted(g_postLock); }
            if (self) {
                *pending = false;
                if (area) {
                    self->update(area());
                } else {
                    self->update();
                }
                if (shown) {
                    shown();
                }
            }
        },
        Qt::QueuedConnection);
}

CFrameRepaintTicker& CFrameRepaintTicker::Instance() {
    static QPointer<CFrameRepaintTicker> ticker;
    if (ticker.isNull()) {
        ticker = new CFrameRepaintTicker(QCoreApplication::instance());
    }
    return *ticker;
}

CFrameRepaintTicker::CFrameRepaintTicker(QObject* parent) : QObject(parent) {}

void CFrameRepaintTicker::Add(Client* client) {
    m_Clients.push_back(client);
}

void CFrameRepaintTicker::Remove(Client* client) {
    m_Clients.erase(std::remove(m_Clients.begin(), m_Clients.end(), client), m_Clients.end());
}

void CFrameRepaintTicker::Mark(Client* client) {
    client->pending = true;
    if (!m_bQueued.exchange(true)) {
        QMetaObject::invokeMethod(
            this, [this] { Pass(); }, Qt::QueuedConnection);
    }
}

void CFrameRepaintTicker::Pass() {
    // Cleared first: a picture marked from here on queues the next pass.
    m_bQueued = false;
    // A repaint may delete another client: iterate over a copy, skipping those gone.
    const std::vector<Client*> clients = m_Clients;
    for (Client* c : clients) {
        if (c->pending.load() && std::find(m_Clients.begin(), m_Clients.end(), c) != m_Clients.end() &&
            c->pending.exchange(false)) {
            c->repaint();
        }
    }
}
