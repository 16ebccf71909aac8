// The alarm sound of cells and alarm popups: "AlarmAudio1.wav" (sound type 0) or
// "AlarmAudio2.wav" (any other type) of the program folder. One player for the whole program,
// as the system's asynchronous play had: a new alarm sound replaces the one playing, and the
// same sound still playing goes on rather than starting over at every motion report. A missing
// file is silent (and traced). GUI thread only.
#pragma once

namespace live {

void PlayAlarmSound(int soundType);
// The sound plays now (tests).
bool IsAlarmSoundPlaying();

}  // namespace live
