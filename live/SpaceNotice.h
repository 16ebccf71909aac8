// What the Live page says after each storage check: nothing, the low-space text, or, while
// recording is held, that recording stopped, on which folder and why. Recording stopping and
// starting again each write an event-log row, one pair for each time it stops. GUI thread.
#pragma once

#include <QString>

namespace live {

// The event-log row a change of the recording state calls for.
enum class EpisodeRow { None, Stopped, Resumed };

// When recording stops for the user and when it truly goes on. It stops when a check holds it or
// a failed write keeps a camera from the disk, whichever comes first. It goes on only once neither
// stands (a failed write counts as over once a new file has reached the disk) and a later check
// finds the folder above the floor: a check that holds recording, deletes a file and lets
// recording go on again with the folder still below the floor has not ended the stop, so a disk
// that other data keeps full gives one pair of rows, not two every few seconds.
class CRecordingEpisode {
public:
    EpisodeRow OnCheck(bool held, bool low);
    EpisodeRow OnWriteFailure(bool failing);
    bool Stopped() const { return m_bStopped; }

private:
    bool m_bStopped = false;
    bool m_bFailing = false;
};

class CSpaceNotice {
public:
    // One check's word: the folder below the floor (low), why recording is held (a
    // hk::HoldReason, 0 while it goes on), the floor in MB, the recording folder. Returns the
    // warning text, empty when there is none.
    QString OnCheck(bool low, int holdReason, int floorMb, const QString& folder);
    bool Held() const { return m_bHeld; }
    // A failed write keeps cameras from recording on folder (failing; error: minus errno for a
    // system error), or they all record again. Returns the warning text, which the checks keep
    // showing while recording is not held for want of space.
    QString OnWriteFailure(bool failing, const QString& folder, int error);
    bool WriteFailing() const { return !m_writeFailure.isEmpty(); }

private:
    CRecordingEpisode m_Episode;
    bool m_bHeld = false;
    QString m_writeFailure;  // its text while a failed write keeps cameras from recording
    QString m_writeFolder;   // the folder it happened on
    QString m_lowText;       // the last check's text
};

// The text shown while recording is held.
QString RecordingHeldText(int holdReason, int floorMb, const QString& folder);

}  // namespace live
