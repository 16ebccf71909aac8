// Stream URLs built from a camera's profile row. User and password are inserted after "rtsp://"
// percent-encoded, so that no character of theirs can change the host, port or path.
#pragma once

#include <QString>
#include <string>

#include "core/db/Records.h"

namespace live {

// Camera type texts of table camera.
inline constexpr const char* kCameraTypeOnvif = "0";
inline constexpr const char* kCameraTypeRtsp = "1";
inline constexpr const char* kCameraTypeMaker = "2";
inline constexpr const char* kCameraTypeP2P = "3";

inline bool IsType(const CameraRecord& camera, const char* type) {
    return std::string(camera.type) == type;
}

// Stream URL of a profile: camera type text, the profile's stored URL, the camera's user and
// password, the profile's protocol text ("1" = RTSP over TCP, which appends "?tcp"). P2P cameras
// get an empty URL (their session is reopened instead). At most maxChars - 1 characters.
QString BuildStreamUrlText(const QString& type, const QString& storedUrl, const QString& user,
                           const QString& password, const QString& protocol, int maxChars = 512);

// The URL with any "user:password@" part left out, for traces.
QString UrlForLog(const QString& url);

}  // namespace live
