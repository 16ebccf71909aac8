#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Turns a user text (a camera name) into one safe path component. The recording writer, the
// recording search and the clean-up all go through here, so they always agree on the folder.
// "/" and control characters become "_", a run of dots never stays "..", an empty result becomes
// "_", invalid UTF-8 bytes become "_", and the result is cut to maxBytes without splitting a
// character.
std::string OsFolderName(std::string_view text, std::size_t maxBytes = 255);

// Camera names also start file names ("<name>+<id>_<date>-<time>_<type>_<sec>.avi"), so they
// are cut shorter than a whole component to keep those names within the file system's limit.
constexpr std::size_t kCameraNameMaxBytes = 200;
inline std::string OsCameraFolderName(std::string_view name) {
    return OsFolderName(name, kCameraNameMaxBytes);
}

// text cut to at most maxBytes without splitting a UTF-8 character.
std::string OsUtf8Cut(std::string_view text, std::size_t maxBytes);
