#pragma once

// Why the last open of a live source failed, as far as the engine could tell: what the operator
// is shown beside "Disconnect...". Pure.
enum class OpenFailure {
    kNone = 0,      // opened, not tried, or a source without such a reason (P2P, files)
    kNoConnection,  // no connection, or the RTSP exchange did not complete
    kAuthRefused,   // the source refused the user name and password (401)
    kNothingCame,   // the exchange completed, then nothing came before the deadline
    kNoPicture,     // data came (sound, or video that never made a picture), no picture
};
