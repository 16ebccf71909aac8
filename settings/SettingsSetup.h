#pragma once

// Plugs the schedule and storage dialogs into the main window's menu (Alarm Schedule, Record
// Schedule, Local Settings). Called once by main() before the main window is made.
void RegisterSettingsDialogs();
