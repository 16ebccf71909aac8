#pragma once

// The modal "Device Information" sheet: four pages to add a camera, or the one page of its kind
// to edit one. GUI thread.

class QWidget;

namespace devices {

// Runs the add sheet with the maker page active.
void RunAddSheet(QWidget* parent);

// Runs the edit sheet of the camera; noApply hides the Apply button (the device manager's). The
// main window is told the camera changed whatever the sheet's result.
void RunEditSheet(QWidget* parent, int cameraId, bool noApply);

// Object name of the sheet, for tests that drive it.
inline constexpr const char* kSheetName = "devicesInformationSheet";

}  // namespace devices
