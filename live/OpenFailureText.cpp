/*
 * Maps each OpenFailure value to its bracketed reason in the current language; kNone gives an
 * empty string.
 */
#include "live/OpenFailureText.h"

#include "live/LiveText.h"
#include "session/OpenFailure.h"

namespace live {

QString OpenFailureText(int failure) {
    switch (static_cast<OpenFailure>(failure)) {
        case OpenFailure::kNoConnection:
            return LiveText(100013, "[Cannot connect to the camera]");
        case OpenFailure::kAuthRefused:
            return LiveText(100004, "[Incorrect Username or Password]");
        case OpenFailure::kNothingCame:
            return LiveText(100012, "[Nothing comes from the camera]");
        case OpenFailure::kNoPicture:
            return LiveText(100011, "[No picture from the camera]");
        case OpenFailure::kNone:
            break;
    }
    // A value outside the listed cases also lands here, so the caller gets empty text rather than
    // a reason.
    return QString();
}

}  // namespace live
