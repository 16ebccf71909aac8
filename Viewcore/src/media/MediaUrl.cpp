/*
 * String helpers for stream URLs: credential stripping for one URL or for every URL in a log line,
 * a live-scheme check, and splitting off a trailing ?tcp.
 */
#include "media/MediaUrl.h"

#include <algorithm>
#include <cctype>

std::string StripUrlCredentials(const std::string& url) {
    const auto scheme = url.find("://");
    // Without a scheme, the host part is taken to start at the first character.
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    // A stored password may hold an unencoded '/', '?', '#' or '@'. When a ':' comes before the
    // last '@', everything up to that '@' may be credentials and goes; a trace may then lose a
    // path part, but never shows any part of a password.
    const size_t lastAt = url.rfind('@');
    if (scheme != std::string::npos && lastAt != std::string::npos && lastAt > hostStart &&
        url.find(':', hostStart) < lastAt) {
        return url.substr(0, hostStart) + url.substr(lastAt + 1);
    }
    const size_t hostEnd = url.find_first_of("/?#", hostStart);
    const size_t at = url.rfind('@', hostEnd == std::string::npos ? url.size() : hostEnd);
    if (at == std::string::npos || at < hostStart) {
        return url;
    }
    return url.substr(0, hostStart) + url.substr(at + 1);
}

bool IsLiveUrl(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) {
        return false;
    }
    std::string s = url.substr(0, scheme);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* p : {"rtsp", "rtsps", "rtp", "srtp", "udp", "tcp", "tls"}) {
        if (s == p) {
            return true;
        }
    }
    return false;
}

std::string SplitTcpSuffix(const std::string& url, bool* tcp) {
    static const std::string kSuffix = "?tcp";
    const bool has =
        url.size() > kSuffix.size() && url.compare(url.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
    if (tcp != nullptr) {
        *tcp = has;
    }
    return has ? url.substr(0, url.size() - kSuffix.size()) : url;
}

std::string SanitizeLogLine(const std::string& line) {
    std::string text = line;
    for (size_t pos = text.find("://"); pos != std::string::npos; pos = text.find("://", pos + 3)) {
        size_t end = text.find_first_of(" \t\r\n'\"", pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        // The URL is passed from its '://', so the scheme name before it stays untouched, and the
        // next search begins after this '://'.
        const std::string clean = StripUrlCredentials(text.substr(pos, end - pos));
        text.replace(pos, end - pos, clean);
    }
    return text;
}
