// Plugs the Map page into the program's page sheet. main() calls it once before the shell
// starts.
#pragma once

void RegisterMapPage();
// The Live page's alarm popups are the map's camera popups; RegisterMapPage calls it too.
void RegisterAlarmPopups();
