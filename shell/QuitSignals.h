// SIGTERM and SIGINT end the program the way closing it does: the event loop returns and
// everything shuts down in order (the Live page's workers, the engine, the watchdog), so a
// session end or a service manager's stop counts as a normal exit and is not restarted.
//
// QuitOnTerminationSignals is called once on the GUI thread after the QApplication is made.
#pragma once

void QuitOnTerminationSignals();
