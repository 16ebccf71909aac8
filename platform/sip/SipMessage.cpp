/*
 * Parses one SIP datagram into a SipMessage. The start line decides whether it is a request or a
 * response, header lines become name/value pairs with compact names expanded and Via values split,
 * and the body is cut to Content-Length. Header and Headers look values up by case-insensitive
 * name. Param, SdpAudioPort and IsSafeToken take apart or check single header values, SDP bodies
 * and text tokens.
 */
#include "sip/SipMessage.h"

#include <strings.h>

#include <cctype>
#include <charconv>

namespace sip {
namespace {

// Empty input and anything longer than this many bytes are rejected before parsing.
constexpr size_t kMaxMessage = 65535;

// Strips leading spaces and tabs and trailing spaces, tabs and carriage returns.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Expands a one-letter compact header name in either case, such as "i" to "Call-ID"; every other
// name is returned unchanged.
std::string LongName(std::string_view name) {
    if (name.size() == 1) {
        switch (std::tolower(static_cast<unsigned char>(name[0]))) {
            case 'v':
                return "Via";
            case 'f':
                return "From";
            case 't':
                return "To";
            case 'i':
                return "Call-ID";
            case 'm':
                return "Contact";
            case 'l':
                return "Content-Length";
            case 'c':
                return "Content-Type";
            default:
                break;
        }
    }
    return std::string(name);
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// Returns the first matching header's value, or an empty string when none matches, which callers
// cannot tell apart from a header that is present but empty.
std::string SipMessage::Header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (SameName(n, name)) {
            return v;
        }
    }
    return {};
}

std::vector<std::string> SipMessage::Headers(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers) {
        if (SameName(n, name)) {
            out.push_back(v);
        }
    }
    return out;
}

// Splits a value such as "101 INVITE" into number 101 and m "INVITE". It fails when there is no
// space, when the text before the first space is not all digits, or when the method is empty.
bool SipMessage::CSeq(unsigned& number, std::string& m) const {
    const std::string v = Header("CSeq");
    const size_t space = v.find(' ');
    if (space == std::string::npos) {
        return false;
    }
    const auto r = std::from_chars(v.data(), v.data() + space, number);
    m = std::string(Trim(std::string_view(v).substr(space + 1)));
    return r.ec == std::errc() && r.ptr == v.data() + space && !m.empty();
}

std::optional<SipMessage> ParseSipMessage(std::string_view data) {
    if (data.empty() || data.size() > kMaxMessage) {
        return std::nullopt;
    }
    const size_t headEnd = data.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view head = data.substr(0, headEnd);
    SipMessage msg;
    size_t lineEnd = head.find("\r\n");
    const std::string_view first = head.substr(0, lineEnd);
    // For "SIP/2.0 180 Ringing" the three characters after the prefix give status 180; codes
    // outside 100 to 699 reject the message.
    if (first.rfind("SIP/2.0 ", 0) == 0) {
        msg.isResponse = true;
        const std::string_view code = first.substr(8, 3);
        const auto r = std::from_chars(code.data(), code.data() + code.size(), msg.status);
        if (r.ec != std::errc() || msg.status < 100 || msg.status > 699) {
            return std::nullopt;
        }
    } else {
        // A request line needs at least two spaces and must end in "SIP/2.0"; everything between
        // the first and last space becomes the request URI.
        const size_t s1 = first.find(' ');
        const size_t s2 = first.rfind(' ');
        if (s1 == std::string_view::npos || s2 <= s1 || first.substr(s2 + 1) != "SIP/2.0") {
            return std::nullopt;
        }
        msg.method = std::string(first.substr(0, s1));
        msg.requestUri = std::string(first.substr(s1 + 1, s2 - s1 - 1));
    }
    while (lineEnd != std::string_view::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        // A line starting with a space or tab continues the previous header and is joined to it
        // with one space.
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !msg.headers.empty()) {
            msg.headers.back().second += " " + std::string(Trim(line));  // folded line
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            return std::nullopt;
        }
        const std::string name = LongName(Trim(line.substr(0, colon)));
        const std::string_view value = Trim(line.substr(colon + 1));
        // "SIP/2.0/UDP a;branch=x, SIP/2.0/UDP b" becomes two Via entries in order, so
        // Headers("Via") sees each hop separately.
        if (SameName(name, "Via")) {
            // A Via header may hold several comma-separated values.
            size_t from = 0;
            while (from <= value.size()) {
                const size_t comma = value.find(',', from);
                msg.headers.emplace_back(name, std::string(Trim(value.substr(from, comma - from))));
                if (comma == std::string_view::npos) {
                    break;
                }
                from = comma + 1;
            }
        } else {
            msg.headers.emplace_back(name, std::string(value));
        }
    }
    std::string_view body = data.substr(headEnd + 4);
    // Without Content-Length the whole remainder is the body. A length larger than the bytes
    // received rejects the message, and a smaller one drops the excess.
    const std::string len = msg.Header("Content-Length");
    if (!len.empty()) {
        size_t n = 0;
        const auto r = std::from_chars(len.data(), len.data() + len.size(), n);
        if (r.ec != std::errc() || n > body.size()) {
            return std::nullopt;
        }
        body = body.substr(0, n);
    }
    msg.body = std::string(body);
    return msg;
}

// Finds a ;name=value parameter case-insensitively, with each parameter ending at a semicolon,
// comma or >. For "<sip:a@b;lr>;tag=12" and "tag", "lr" is skipped and "12" returned. A missing
// parameter and one without '=' both give an empty string.
std::string Param(std::string_view value, std::string_view name) {
    size_t pos = 0;
    while ((pos = value.find(';', pos)) != std::string_view::npos) {
        ++pos;
        const size_t end = value.find_first_of(";,>", pos);
        std::string_view p = Trim(value.substr(pos, end == std::string_view::npos ? value.npos : end - pos));
        const size_t eq = p.find('=');
        if (SameName(Trim(p.substr(0, eq)), name)) {
            return eq == std::string_view::npos ? std::string() : std::string(Trim(p.substr(eq + 1)));
        }
    }
    return {};
}

// Only the first m=audio line counts. "m=audio 4000 RTP/AVP 0" gives 4000, while a port outside 1
// to 65535, or no " RTP/AVP " after it, gives 0, as does an SDP without such a line.
int SdpAudioPort(std::string_view sdp) {
    size_t pos = 0;
    while (pos < sdp.size()) {
        size_t end = sdp.find('\n', pos);
        std::string_view line = sdp.substr(pos, end == std::string_view::npos ? sdp.npos : end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.rfind("m=audio ", 0) == 0) {
            const std::string_view rest = line.substr(8);
            int port = 0;
            const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), port);
            const bool pcmu = rest.find(" RTP/AVP ") != std::string_view::npos;
            return r.ec == std::errc() && port >= 1 && port <= 65535 && pcmu ? port : 0;
        }
        if (end == std::string_view::npos) {
            break;
        }
        pos = end + 1;
    }
    return 0;
}

// Accepts 1 to 256 bytes with no spaces, control characters, DEL, angle brackets, double quotes,
// commas or semicolons; bytes above 0x7F pass.
bool IsSafeToken(std::string_view text) {
    if (text.empty() || text.size() > 256) {
        return false;
    }
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == ',' || c == ';') {
            return false;
        }
    }
    return true;
}

}  // namespace sip
