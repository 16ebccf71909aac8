// Plugs the Playback page into the program's sheet. main() calls it once before the shell starts.
#pragma once

void RegisterPlaybackPage();
