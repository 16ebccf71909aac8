#pragma once

#include <QObject>
#include <QTimer>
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

// Repaints the windows that received a new picture, all in one pass on a steady tick of the GUI
// thread: a frame thread only sets the window's flag, so it never wakes the GUI thread per frame,
// and every window with a new picture goes to the screen in one paint and one flush. The tick
// runs only while pictures arrive.
class CFrameRepaintTicker : public QObject {
public:
    // A window that shows frames; repaint runs on the GUI thread for each new picture.
    struct Client {
        std::atomic<bool> pending{false};
        std::function<void()> repaint;
    };

    static CFrameRepaintTicker& Instance();  // first call on the GUI thread; lives as long as the application
    void Add(Client* client);                // GUI thread
    void Remove(Client* client);             // GUI thread
    void Mark(Client* client);               // any thread: the client has a new picture

private:
    explicit CFrameRepaintTicker(QObject* parent);
    void Tick();
    bool Rescan();

    static constexpr int kTickMs = 10;
    static constexpr int kIdleTicks = 50;  // half a second without pictures stops the tick
    QTimer m_Timer;
    std::vector<Client*> m_Clients;
    std::atomic<bool> m_bRunning{false};
    int m_nIdle = 0;
};
