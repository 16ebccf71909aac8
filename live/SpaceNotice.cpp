#include "live/SpaceNotice.h"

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

QString CSpaceNotice::OnCheck(bool low, int holdReason, int floorMb, const QString& folder) {
    const bool held = low && holdReason != 0;
    if (held != m_bHeld) {
        m_bHeld = held;
        GetLogWriter().WriteLog(kLogTypeEvent, held ? kLogEventRecordingStopped : kLogEventRecordingResumed,
                                kLogObjectNone, folder.toUtf8().constData(), nullptr);
    }
    if (held) {
        return RecordingHeldText(holdReason, floorMb, folder);
    }
    if (low) {  // the folder, not a drive letter
        return folder + LiveText(900065, " space is less than ") + QString::number(floorMb) +
               QLatin1Char('M');
    }
    return QString();
}

}  // namespace live
