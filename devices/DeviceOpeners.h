#pragma once

// How the rest of the program opens the device dialogs: the main frame's Device Manager and
// Search Device commands (registered here) and the device trees' menu items. Each opener checks
// the user's rights first. GUI thread.

class QWidget;

namespace devices {

// Registers the device manager and the search dialog with the main frame's commands.
void RegisterDeviceDialogs();

void OpenDeviceManager(QWidget* parent);
// Refuses with "Please select a group first." when there is no group.
void OpenSearchDevice(QWidget* parent);
// The edit sheet of one camera, with an Apply button; no rights check (Apply checks).
void OpenDeviceInformation(QWidget* parent, int cameraId);
// The camera's web page in the desktop's browser (cameras with an address only).
void OpenCameraWebPage(int cameraId);

}  // namespace devices
