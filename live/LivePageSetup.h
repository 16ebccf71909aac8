// Plugs the Live page into the program: the sheet's page factory and the services the page calls
// (rights check, schedule push, alarm sound setting). main() calls it once before the shell
// starts.
#pragma once

class CRecordPlayer;

void RegisterLivePage();
// The dialog bar's layout chooser (part of RegisterLivePage).
void RegisterLiveLayoutChooser();
