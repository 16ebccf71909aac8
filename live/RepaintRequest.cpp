#include "live/RepaintRequest.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>

void QueueRepaint(QWidget* widget, std::atomic<bool>* pending, std::function<void()> shown,
                  std::function<QRect()> area) {
    if (pending->exchange(true)) {
        return;  // one repaint is already on its way
    }
    QPointer<QWidget> self(widget);
    QMetaObject::invokeMethod(
        widget,
        [self, pending, shown = std::move(shown), area = std::move(area)] {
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

CFrameRepaintTicker::CFrameRepaintTicker(QObject* parent) : QObject(parent) {
    m_Timer.setTimerType(Qt::PreciseTimer);
    m_Timer.setInterval(kTickMs);
    connect(&m_Timer, &QTimer::timeout, this, [this] { Tick(); });
}

void CFrameRepaintTicker::Add(Client* client) {
    m_Clients.push_back(client);
}

void CFrameRepaintTicker::Remove(Client* client) {
    m_Clients.erase(std::remove(m_Clients.begin(), m_Clients.end(), client), m_Clients.end());
}

void CFrameRepaintTicker::Mark(Client* client) {
    client->pending = true;
    if (!m_bRunning.exchange(true)) {
        // The only cross-thread wake-up: the first picture after a quiet spell starts the tick.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_nIdle = 0;
                Tick();
                m_Timer.start();
            },
            Qt::QueuedConnection);
    }
}

bool CFrameRepaintTicker::Rescan() {
    bool any = false;
    // A client may go away while another repaints: iterate over a copy.
    const std::vector<Client*> clients = m_Clients;
    for (Client* c : clients) {
        if (std::find(m_Clients.begin(), m_Clients.end(), c) != m_Clients.end() &&
            c->pending.exchange(false)) {
            any = true;
            c->repaint();
        }
    }
    return any;
}

void CFrameRepaintTicker::Tick() {
    if (Rescan()) {
        m_nIdle = 0;
        return;
    }
    if (++m_nIdle < kIdleTicks) {
        return;
    }
    m_Timer.stop();
    m_bRunning = false;
    // A picture marked while the tick was stopping found it running and posted nothing.
    for (Client* c : m_Clients) {
        if (c->pending.load() && !m_bRunning.exchange(true)) {
            m_nIdle = 0;
            m_Timer.start();
            return;
        }
    }
}
