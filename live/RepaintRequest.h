#pragma once

#include <QObject>
#include <QWidget>
#include <atomic>
#include <functional>
#include <vector>

// Queues one update() of widget on its own thread; requests made before it runs fold into it, so
// a decoder thread can ask per frame without flooding the event loop. shown runs after the
// update, only while the widget is alive. area, when given, says on the widget's thread which
// part to update (the whole widget otherwise).
void QueueRepaint(QWidget* widget, std::atomic<bool>* pending, std::function<void()> shown = {},
                  std::function<QRect()> area = {});

// Repaints the windows that received a new picture, all in one pass on the GUI thread: a frame
// thread sets its window's flag and wakes the GUI thread only when no pass is queued yet, so
// pictures that arrive while the GUI thread is busy share one wake-up, one paint and one flush.
class CFrameRepaintTicker : public QObject {
public:
    // A window that shows frames; repaint runs on the GUI thread for each new picture.
    struct Client {
        std::atomic<bool> pending{false};
        std::function<void()> repaint;
    };

    // First call on the GUI thread; lives as long as the application.
    static CFrameRepaintTicker& Instance();
    void Add(Client* client);     // GUI thread
    void Remove(Client* client);  // GUI thread
    void Mark(Client* client);    // any thread: the client has a new picture

private:
    explicit CFrameRepaintTicker(QObject* parent);
    void Pass();

    std::vector<Client*> m_Clients;
    std::atomic<bool> m_bQueued{false};
};
