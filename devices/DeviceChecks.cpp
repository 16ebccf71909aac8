/*
 * Pure checks and small transforms for the device dialogs and probes: IPv4 address tests, port and
 * RTSP address checks, the profile choice, tour editing, duplicate marking and moving a reported
 * media address onto the camera's host. The three address tests share SplitQuad and then add their
 * own range rules; HasScheme is the case-insensitive prefix test the URL functions use. Nothing
 * here keeps state between calls.
 */
#include "devices/DeviceChecks.h"

#include <arpa/inet.h>

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/db/Records.h"
#include "onvif/OnvifTypes.h"

namespace devices {
namespace {

// The four parts of a dotted address written as plain decimal numbers; false for anything else.
bool SplitQuad(const std::string& text, int parts[4]) {
    in_addr addr{};
    // inet_pton must accept the text first; the split below then refuses any part that is empty,
    // longer than three characters or not all digits.
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1) {
        return false;
    }
    int n = 0;
    size_t start = 0;
    while (n < 4) {
        const size_t dot = text.find('.', start);
        const std::string part =
            text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit)) {
            return false;
        }
        parts[n++] = std::atoi(part.c_str());
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    if (n != 4) {
        return false;
    }
    const bool allZero = parts[0] == 0 && parts[1] == 0 && parts[2] == 0 && parts[3] == 0;
    const bool allOnes = parts[0] == 255 && parts[1] == 255 && parts[2] == 255 && parts[3] == 255;
    return !allZero && !allOnes;
}

bool HasScheme(const std::string& url, const char* scheme) {
    const size_t n = std::strlen(scheme);
    if (url.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsValidIpAddress(const std::string& text) {
    int p[4];
    if (!SplitQuad(text, p) || p[0] == 0 || p[3] == 0) {
        return false;
    }
    return std::none_of(p, p + 4, [](int v) { return v == 255; });
}

bool IsDottedQuad(const std::string& text) {
    int p[4];
    return SplitQuad(text, p) && std::all_of(p, p + 4, [](int v) { return v >= 0 && v <= 255; });
}

bool IsUsableDeviceAddress(const std::string& text) {
    int p[4];
    if (!SplitQuad(text, p) || p[0] == 0 || p[3] == 255 || (p[0] >= 224)) {
        return false;
    }
    return true;
}

bool NameHasForbiddenChar(const std::string& name) {
    return name.find_first_of(kForbiddenNameChars) != std::string::npos;
}

int ParsePort(const std::string& text) {
    // At most five digits, so atoi cannot overflow; "0" and "65536" then fail the range test.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
        return -1;
    }
    const int v = std::atoi(text.c_str());
    return v >= 1 && v <= 65535 ? v : -1;
}

bool IsStreamUrl(const std::string& url) {
    if (HasScheme(url, "rtsp://")) {
        return url.size() > 7;
    }
    if (HasScheme(url, "rtsps://")) {
        return url.size() > 8;
    }
    return false;
}

StreamUrlCheck CheckStreamUrl(const std::string& url) {
    const QString text = QString::fromStdString(url);
    if (!HasScheme(url, "rtsp://") && !HasScheme(url, "rtsps://")) {
        return {StreamUrlFault::Scheme, {}};
    }
    // Whitespace is tested before QUrl parses, so it is reported as its own fault.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); })) {
        return {StreamUrlFault::Space, {}};
    }
    const QUrl parsed(text, QUrl::StrictMode);
    if (parsed.isValid()) {
        if (parsed.host().isEmpty()) {
            return {StreamUrlFault::Host, {}};
        }
        // port() is -1 when no port is written, so only an explicit 0 lands here.
        if (parsed.port() == 0) {
            return {StreamUrlFault::Port, "0"};
        }
        return {};
    }
    // QUrl does not say which part it refused: a port it could not take is named as written.
    static const QRegularExpression authority(
        QStringLiteral(R"(^[A-Za-z]+://(?:[^/?#@]*@)?(?:\[[^\]/?#]*\]|[^/?#:\[]*):([^/?#]*))"));
    const QRegularExpressionMatch m = authority.match(text);
    if (m.hasMatch() && !m.captured(1).isEmpty()) {
        return {StreamUrlFault::Port, m.captured(1).toStdString()};
    }
    return {StreamUrlFault::Malformed, {}};
}

std::string LiveUrlOf(const std::string& primary, const std::string& secondary) {
    return secondary.size() > 7 ? secondary : primary;
}

std::string NormaliseDeviceId(const std::string& hexDigits) {
    if (hexDigits.size() != 12 || !std::all_of(hexDigits.begin(), hexDigits.end(), ::isxdigit)) {
        return std::string();
    }
    std::string out = hexDigits;
    // "a1b2c3d4e5f6" becomes "A1B2C3D4E5F6"; 11 or 13 digits, or any non-hex character, give "".
    std::transform(out.begin(), out.end(), out.begin(), ::toupper);
    return out;
}

int RecordProfileIndex(const Media& first, const Media& second) {
    // A tie on second goes to profile 0 only when its first is not 0; otherwise profile 1 records.
    if (first.second > second.second || (first.second == second.second && first.first != 0)) {
        return 0;
    }
    return 1;
}

bool RemoveCameraFromRound(RoundRecord& round, int cameraId) {
    constexpr int kPlaces = 32;
    int at = -1;
    // The tour ends at the first place whose camera is 0 or less, or after 32 places.
    for (int i = 0; i < kPlaces && round.camera[i] > 0; ++i) {
        if (round.camera[i] == cameraId) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        return false;
    }
    int last = at;
    // Removing 7 from cameras 5, 7, 9, 0: 9 and its duration move to place 1, last becomes 2, and
    // place 2 gets camera 0, giving 5, 9, 0, 0.
    for (int i = at; i + 1 < kPlaces && round.camera[i + 1] > 0; ++i) {
        round.camera[i] = round.camera[i + 1];
        round.duration[i] = round.duration[i + 1];
        last = i + 1;
    }
    round.camera[last] = 0;
    return true;
}

int MarkRepeatedAddresses(const std::vector<std::string>& addresses, std::vector<bool>& repeated) {
    repeated.assign(addresses.size(), false);
    int marked = 0;
    // Only the first copy of an address stays unmarked: "a", "b", "a", "a" marks places 2 and 3
    // and returns 2; marked entries are never a start, so nothing is counted twice.
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (repeated[i]) {
            continue;
        }
        for (size_t k = i + 1; k < addresses.size(); ++k) {
            if (!repeated[k] && addresses[k] == addresses[i]) {
                repeated[k] = true;
                ++marked;
            }
        }
    }
    return marked;
}

std::string MediaAddressOnCamera(const std::string& reported, const std::string& ip,
                                 const std::string& port) {
    size_t hostStart = 0;
    if (HasScheme(reported, "http://")) {
        hostStart = 7;
    } else if (HasScheme(reported, "https://")) {
        hostStart = 8;
    } else {
        // Any other scheme gives "", which ProbeCamera's AddOnce skips.
        return std::string();
    }
    const size_t pathStart = reported.find('/', hostStart);
    // The authority ends at the first '/' after the scheme; without one, the path is "/".
    const std::string authority = reported.substr(
        hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    const std::string path = pathStart == std::string::npos ? "/" : reported.substr(pathStart);
    // The last colon separates host from port, so an authority without a port is taken whole as
    // the host.
    const size_t colon = authority.rfind(':');
    const std::string host = colon == std::string::npos ? authority : authority.substr(0, colon);
    if (host == ip && authority.find('@') == std::string::npos) {
        return reported;
    }
    return "http://" + ip + ":" + port + path;
}

}  // namespace devices
