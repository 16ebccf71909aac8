// Plugs the Map page into the program's page sheet. main() calls it once before the shell
// starts.
#pragma once

void RegisterMapPage();
