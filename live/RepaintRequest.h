#pragma once

#include <QWidget>
#include <atomic>
#include <functional>

// Queues one update() of widget on its own thread; requests made before it runs fold into it, so
// a decoder thread can ask per frame without flooding the event loop. shown runs after the
// update, only while the widget is alive.
void QueueRepaint(QWidget* widget, std::atomic<bool>* pending, std::function<void()> shown = {});
