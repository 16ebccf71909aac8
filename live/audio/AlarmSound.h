// The alarm sound of cells and alarm popups: "AlarmAudio1.wav" (sound type 0) or
// "AlarmAudio2.wav" (any other type) of the program folder. One player for the whole program,
// as the system's asynchronous play had: a new alarm sound replaces the one playing, and the
// same sound still playing goes on rather than starting over at every motion report; once it has
// ended (by the file's length), the next alarm plays it again. A missing file is silent (and
// traced). GUI thread only.
#pragma once

class QString;

namespace live {

void PlayAlarmSound(int soundType);
// The sound plays now (tests).
bool IsAlarmSoundPlaying();
// The length of a PCM WAV file in milliseconds, 0 when it cannot be read as one.
int WavLengthMs(const QString& path);

}  // namespace live
