/*
 * Runs the caller's work on a std::thread while the GUI thread waits in a local event loop behind
 * an application-modal progress box. The worker posts a done message to a receiver object when it
 * finishes. Cancel only raises the atomic flag that the worker's abort scope watches.
 */
#include "devices/ProbeRunner.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <atomic>
#include <thread>

#include "core/controls/Prompt.h"
#include "core/messages/Messages.h"
#include "onvif/Abort.h"

namespace devices {
namespace {

// Private to this file: the worker's "done" message to the waiting loop.
constexpr int kProbeDone = 0xE10;

class DoneReceiver : public QObject {
public:
    explicit DoneReceiver(QEventLoop* loop) : m_pLoop(loop) {}

protected:
    // Only the worker's done message ends the wait; any other custom event is ignored.
    void customEvent(QEvent* e) override {
        if (UwmMessageOf(e) == kProbeDone) {
            m_bDone = true;
            m_pLoop->quit();
        }
    }

public:
    bool m_bDone = false;

private:
    QEventLoop* m_pLoop;
};

}  // namespace

bool RunProbe(QWidget* parent, const QString& label, const std::function<void()>& work) {
    std::atomic<bool> cancel{false};
    QEventLoop loop;
    DoneReceiver receiver(&loop);
    QProgressDialog box(label, PromptText(900260, "Cancel"), 0, 0, parent);
    box.setObjectName(QString::fromUtf8(kProbeBoxName));
    box.setWindowModality(Qt::ApplicationModal);
    box.setMinimumDuration(0);
    box.setAutoClose(false);
    box.setAutoReset(false);
    QObject::connect(&box, &QProgressDialog::canceled, &box, [&]() {
        cancel = true;
        box.setLabelText(PromptText(900262, "Cancelling..."));
    });
    QObject* target = &receiver;
    std::thread worker([&cancel, &work, target]() {
        {
            onvif::ScopedAbortFlag flag(&cancel);
            work();
        }
        PostUwm(target, kProbeDone);
    });
    box.show();
    // Re-enters the loop until the flag is set, so the box and the references the worker captured
    // stay alive until the work has ended.
    while (!receiver.m_bDone) {
        loop.exec();
    }
    worker.join();
    box.hide();
    return !cancel.load();
}

}  // namespace devices
