/*
 * Turns storage check results and failed writes into the Live page's warning text, and logs
 * recording stop and resume events. CRecordingEpisode keeps a stopped flag and a failing flag, so
 * each stop logs one Stopped row and one Resumed row. CSpaceNotice feeds it every check and every
 * failure report. It remembers the last low-space text and the write-failure text, and shows the
 * held text first, then the write failure, then the low-space text.
 */
#include "live/SpaceNotice.h"

#include <cerrno>
#include <cstring>

#include "live/LiveText.h"
#include "live/housekeeping/StorageCheck.h"
#include "users/log/LogWriter.h"

namespace live {

QString RecordingHeldText(int holdReason, int floorMb, const QString& folder) {
    switch (static_cast<hk::HoldReason>(holdReason)) {
        case hk::HoldReason::FreeUnknown:
            return LiveText(900186, "Recording stopped: the free space of %1 cannot be read.").arg(folder);
        case hk::HoldReason::CleanUpOff:
            return LiveText(
                       900187,
                       "Recording stopped: %1 has less than %2 MB free, and Record Settings never delete "
                       "old files.")
                .arg(folder)
                .arg(floorMb);
        case hk::HoldReason::CleanUpGoesOn:
            return LiveText(
                       900184,
                       "Recording stopped: %1 has less than %2 MB free. Old recordings are being deleted "
                       "to make room; recording goes on once there is room.")
                .arg(folder)
                .arg(floorMb);
        default:
            return LiveText(900185,
                            "Recording stopped: %1 has less than %2 MB free, and deleting old recordings "
                            "cannot make room there.")
                .arg(folder)
                .arg(floorMb);
    }
}

EpisodeRow CRecordingEpisode::OnCheck(bool held, bool low) {
    // A hold or a standing write failure keeps recording stopped; only the first such call reports
    // Stopped.
    if (held || m_bFailing) {
        if (!m_bStopped) {
            m_bStopped = true;
            return EpisodeRow::Stopped;
        }
        return EpisodeRow::None;
    }
    // Resuming needs the folder above the floor: a check with held false but low still true
    // returns None and keeps the stop.
    if (m_bStopped && !low) {
        m_bStopped = false;
        return EpisodeRow::Resumed;
    }
    return EpisodeRow::None;
}

EpisodeRow CRecordingEpisode::OnWriteFailure(bool failing) {
    m_bFailing = failing;
    // A failure cleared while stopped returns None, so only OnCheck can log Resumed.
    if (failing && !m_bStopped) {
        m_bStopped = true;
        return EpisodeRow::Stopped;
    }
    return EpisodeRow::None;  // the next check that finds room ends the stop
}

namespace {
void WriteEpisodeRow(EpisodeRow row, const QString& detail) {
    // None writes no row.
    if (row != EpisodeRow::None) {
        GetLogWriter().WriteLog(
            kLogTypeEvent, row == EpisodeRow::Stopped ? kLogEventRecordingStopped : kLogEventRecordingResumed,
            kLogObjectNone, detail.toUtf8().constData(), nullptr);
    }
}
}  // namespace

QString CSpaceNotice::OnCheck(bool low, int holdReason, int floorMb, const QString& folder) {
    // Low with reason 0 is a warning only, not a hold.
    const bool held = low && holdReason != 0;
    m_bHeld = held;
    WriteEpisodeRow(m_Episode.OnCheck(held, low), folder);
    if (held) {
        // The held text wins over any write failure.
        return m_lowText = RecordingHeldText(holdReason, floorMb, folder);
    }
    m_lowText.clear();
    if (low) {  // the folder, not a drive letter
        // Folder /rec with floor 500 gives "/rec", the translated text, then "500M".
        m_lowText =
            folder + LiveText(900065, " space is less than ") + QString::number(floorMb) + QLatin1Char('M');
    }
    return WriteFailing() ? m_writeFailure : m_lowText;
}

QString CSpaceNotice::OnWriteFailure(bool failing, const QString& folder, int error) {
    QString reason;
    // Errors arrive as minus errno. Any other value shows strerror's text when it lies in
    // -4095..-1 (nothing otherwise), followed by the value in parentheses.
    if (error == -ENOSPC || error == -EDQUOT) {
        reason = LiveText(900196, "disk full");
    } else {
        reason = QString::fromLocal8Bit(error < 0 && error > -4096 ? std::strerror(-error) : "") +
                 QStringLiteral(" (%1)").arg(error);
    }
    if (failing) {
        // The folder is kept only on failure; a cleared failure leaves the old folder.
        m_writeFolder = folder;
    }
    WriteEpisodeRow(m_Episode.OnWriteFailure(failing), folder + QStringLiteral(": ") + reason);
    m_writeFailure = failing
                         ? LiveText(900197,
                                    "Recording stopped: writing to %1 failed (%2). Recording goes on in a "
                                    "new file as soon as there is room.")
                               .arg(folder, reason)
                         : QString();
    // While recording is held, the held text from the last check stays on screen.
    if (m_bHeld) {
        return m_lowText;
    }
    return WriteFailing() ? m_writeFailure : m_lowText;
}

}  // namespace live
