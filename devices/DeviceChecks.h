#pragma once

// Pure decisions of the device dialogs: address and name tests, the choice of the live and the
// record stream among a camera's media profiles, and taking a camera out of a tour. No Qt
// widgets, no database: callable from any thread.

#include <cstddef>
#include <string>
#include <vector>

struct Media;
struct RoundRecord;

namespace devices {

// A camera address a user may type: a dotted IPv4 address of exactly four parts, not 0.0.0.0 or
// 255.255.255.255, first and last part not 0, no part 255.
bool IsValidIpAddress(const std::string& text);
// A netmask or gateway: four dotted parts of 0-255, not 0.0.0.0 or 255.255.255.255.
bool IsDottedQuad(const std::string& text);
// A discovered device address that credentials may be sent to: four dotted parts, not a
// network-wide, multicast or unspecified address.
bool IsUsableDeviceAddress(const std::string& text);

// The nine characters a device name cannot hold (it names folders and files).
bool NameHasForbiddenChar(const std::string& name);
// Bytes a device or group name keeps (its column holds 64 with the terminator).
inline constexpr std::size_t kNameBytes = 63;
inline constexpr const char* kForbiddenNameChars = "\\/:*?\"<>|";

// A port text of digits only, 1-65535; -1 otherwise.
int ParsePort(const std::string& text);

// rtsp:// or rtsps:// with something after the scheme.
bool IsStreamUrl(const std::string& url);
// What keeps a typed stream address from being one a camera can be opened at; QUrl judges it.
enum class StreamUrlFault { None, Scheme, Space, Host, Port, Malformed };
struct StreamUrlCheck {
    StreamUrlFault fault = StreamUrlFault::None;
    std::string port;  // the port as written, for a Port fault
};
// rtsp:// or rtsps://, no blank anywhere, a host, and a port (when written) of 1-65535.
StreamUrlCheck CheckStreamUrl(const std::string& url);
// The live profile's URL of an RTSP server: the secondary when it holds more than "rtsp://".
std::string LiveUrlOf(const std::string& primary, const std::string& secondary);

// The hex digits of a P2P device ID in upper case, or "" when they are not exactly 12.
std::string NormaliseDeviceId(const std::string& hexDigits);

// Index (0 or 1) of the profile that records: profile 0 when its second measure is larger, or
// equal with a first measure that is not 0; the other profile is the live one.
int RecordProfileIndex(const Media& first, const Media& second);

// Removes cameraId from the tour: later cameras and their durations move one place forward, the
// last place in use gets camera 0. Returns whether the camera was in it.
bool RemoveCameraFromRound(RoundRecord& round, int cameraId);

// Marks every device whose address text repeats an earlier one; returns how many were marked.
int MarkRepeatedAddresses(const std::vector<std::string>& addresses, std::vector<bool>& repeated);

// The service address that media calls go to when a device reports one: kept when it names the
// camera's own host, otherwise its path on the camera's address and port (a device cannot send
// our credentials elsewhere). "" when the reported text is no http(s) address.
std::string MediaAddressOnCamera(const std::string& reported, const std::string& ip, const std::string& port);

}  // namespace devices
