#pragma once

#include <string>

// The URL without its "user:password@" part, for logs.
std::string StripUrlCredentials(const std::string& url);

// A log line with the user and password part removed from every URL in it.
std::string SanitizeLogLine(const std::string& line);

// True for a URL whose scheme is one of the live protocols we open.
bool IsLiveUrl(const std::string& url);

// The URL with a trailing "?tcp" removed; tcp tells whether it was there.
std::string SplitTcpSuffix(const std::string& url, bool* tcp);

// Protocols a live open may use.
inline constexpr const char* kLiveProtocolWhitelist = "rtsp,rtsps,rtp,srtp,udp,tcp,tls";
// Protocols a recorded-file open may use.
inline constexpr const char* kFileProtocolWhitelist = "file";
