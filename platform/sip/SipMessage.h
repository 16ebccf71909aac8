#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sip {

// One parsed SIP message. Header names are kept in their long form.
struct SipMessage {
    bool isResponse = false;
    int status = 0;          // responses
    std::string method;      // requests
    std::string requestUri;  // requests
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // First value of a header, names compared without case; "" when absent.
    std::string Header(std::string_view name) const;
    // All values of a header in order (Via may repeat).
    std::vector<std::string> Headers(std::string_view name) const;
    // CSeq split into number and method.
    bool CSeq(unsigned& number, std::string& method) const;
};

// Parses one datagram; nullopt when it is not a well-formed SIP message.
std::optional<SipMessage> ParseSipMessage(std::string_view data);

// The value of ";name=value" in a header value ("" when absent).
std::string Param(std::string_view headerValue, std::string_view name);

// The audio port of an SDP body (m=audio line), or 0.
int SdpAudioPort(std::string_view sdp);

// True when text may be copied into a header or request line as it stands.
bool IsSafeToken(std::string_view text);

}  // namespace sip
