#pragma once

// Runs a blocking network probe on a worker thread while the GUI thread shows a modal progress
// box with Cancel. Called on the GUI thread only; the work function runs on the worker and must
// not touch widgets. Cancel sets the worker's abort flag, which ends its ONVIF and HTTP calls
// within milliseconds (onvif/Abort.h); the box stays until the worker has ended, so nothing
// outlives the call.

#include <QString>
#include <functional>

class QWidget;

namespace devices {

// true when the work ran to its end, false when the user cancelled it.
bool RunProbe(QWidget* parent, const QString& label, const std::function<void()>& work);

// Object name of the progress box, for tests that press its Cancel button.
inline constexpr const char* kProbeBoxName = "devicesProbeProgress";

}  // namespace devices
