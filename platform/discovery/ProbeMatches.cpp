/*
 * Builds WS-Discovery Probe requests and turns Probe-Match datagrams into fixed-size device
 * records. ParseProbeMatches parses the datagram with pugixml and checks that it is an Envelope.
 * Its Header RelatesTo must be one of the caller's message ids, which is how a reply is tied to a
 * probe made with BuildProbe. For each ProbeMatch, the first XAddrs entry that SplitServiceAddress
 * accepts supplies the address and port. Put then copies that entry, the endpoint address and
 * three onvif scope values into an OvDeviceList. Elements are matched by local name only, so any
 * namespace prefix the sender chose works.
 */
#include "discovery/ProbeMatches.h"

#include <arpa/inet.h>
#include <pugixml.hpp>

#include <strings.h>

#include <cctype>
#include <cstring>
#include <sstream>

#include "url/PercentDecode.h"

namespace discovery {
namespace {

// Drops everything up to the first colon, so "d:ProbeMatch" gives "ProbeMatch"; a name without a
// colon is returned whole.
std::string_view Local(const pugi::xml_node& n) {
    std::string_view s = n.name();
    const size_t c = s.find(':');
    return c == std::string_view::npos ? s : s.substr(c + 1);
}

// Returns a null node when no element child matches. pugixml lets a null node answer later calls
// with empty results, so chains such as Child(Child(env, "Header"), "RelatesTo").text().get() give
// "" instead of failing.
pugi::xml_node Child(const pugi::xml_node& n, std::string_view name) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && Local(c) == name) {
            return c;
        }
    }
    return {};
}

// Copies into a fixed field without splitting a UTF-8 character, dropping control characters.
void Put(char* dst, size_t size, const std::string& src) {
    // Control characters and DEL are removed before the length is cut, so they take no room in the
    // field.
    std::string clean;
    for (unsigned char c : src) {
        if (c >= 0x20 && c != 0x7F) {
            clean += static_cast<char>(c);
        }
    }
    // At most size-1 bytes are kept so a terminator always fits, which needs a size of at least 1.
    size_t n = clean.size() < size - 1 ? clean.size() : size - 1;
    if (n < clean.size()) {
        // On a cut, step back over UTF-8 continuation bytes (10xxxxxx) so the cut lands before a
        // lead byte. For example, with size 4 and "ab" followed by a 3-byte character, n starts at
        // 3, which is a continuation byte, and moves to 2, so only "ab" is copied.
        while (n > 0 && (static_cast<unsigned char>(clean[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    // The whole field is zeroed first, which terminates the text and leaves none of the field's
    // earlier bytes behind.
    std::memset(dst, 0, size);
    std::memcpy(dst, clean.data(), n);
}

// XAddrs and Scopes hold whitespace-separated lists, so each word is one URL or scope.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) {
        out.push_back(w);
    }
    return out;
}

// The value of an "onvif://www.onvif.org/<kind>/<value>" scope, or "".
std::string Scope(const std::vector<std::string>& scopes, const char* kind) {
    // The prefix is compared case-insensitively, and at least one character must follow it. The
    // first matching scope wins, and its value is percent-decoded.
    const std::string prefix = std::string("onvif://www.onvif.org/") + kind + "/";
    for (const std::string& s : scopes) {
        if (s.size() > prefix.size() && strncasecmp(s.c_str(), prefix.c_str(), prefix.size()) == 0) {
            return ztxurl::PercentDecode(s.substr(prefix.size()));
        }
    }
    return {};
}

}  // namespace

// messageId is placed into the XML without escaping, so it must hold no markup characters; the
// same id is what ParseProbeMatches later looks for in RelatesTo.
std::string BuildProbe(const std::string& messageId) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><s:Header><a:MessageID>" +
           messageId +
           "</a:MessageID><a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
           "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action></s:Header>"
           "<s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body></s:Envelope>";
}

// Only http and https with a dotted IPv4 host pass; host names and bracketed IPv6 hosts return
// false. address and port are written only on success.
bool SplitServiceAddress(const std::string& url, std::string& address, int& port) {
    int defaultPort = 0;
    size_t start = 0;
    if (url.rfind("http://", 0) == 0) {
        defaultPort = 80;
        start = 7;
    } else if (url.rfind("https://", 0) == 0) {
        defaultPort = 443;
        start = 8;
    } else {
        return false;
    }
    const size_t end = url.find_first_of("/?#", start);
    const std::string hostPort =
        url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t colon = hostPort.find(':');
    const std::string host = hostPort.substr(0, colon);
    in_addr a{};
    // The character and length checks run before inet_pton, which for AF_INET takes only four
    // dotted decimal parts.
    if (host.empty() || host.size() > 15 || host.find_first_not_of("0123456789.") != std::string::npos ||
        inet_pton(AF_INET, host.c_str(), &a) != 1) {
        return false;
    }
    int p = defaultPort;
    if (colon != std::string::npos) {
        const std::string digits = hostPort.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        p = std::stoi(digits);
    }
    if (p < 1 || p > 65535) {
        return false;
    }
    address = host;
    port = p;
    return true;
}

std::vector<OvDeviceList> ParseProbeMatches(const char* data, size_t size,
                                            const std::set<std::string>& ourIds) {
    std::vector<OvDeviceList> out;
    pugi::xml_document doc;
    // An empty, null or unparsable datagram gives an empty vector.
    if (data == nullptr || size == 0 || !doc.load_buffer(data, size)) {
        return out;
    }
    const pugi::xml_node env = doc.document_element();
    if (Local(env) != "Envelope") {
        return out;
    }
    const std::string relatesTo = Child(Child(env, "Header"), "RelatesTo").text().get();
    if (ourIds.count(relatesTo) == 0) {
        return out;  // not an answer to a probe of ours
    }
    const pugi::xml_node matches = Child(Child(env, "Body"), "ProbeMatches");
    // When ProbeMatches is missing, the null node has no children and the loop does not run.
    for (pugi::xml_node m = matches.first_child(); m; m = m.next_sibling()) {
        if (Local(m) != "ProbeMatch") {
            continue;
        }
        std::string service;
        std::string address;
        int port = 0;
        // Only the first XAddrs entry that splits cleanly is used; a match with none of them is
        // skipped.
        for (const std::string& x : Words(Child(m, "XAddrs").text().get())) {
            if (SplitServiceAddress(x, address, port)) {
                service = x;
                break;
            }
        }
        if (service.empty()) {
            continue;
        }
        const std::vector<std::string> scopes = Words(Child(m, "Scopes").text().get());
        // The record is value-initialized, so fields Put does not set stay zero.
        OvDeviceList rec{};
        Put(rec.address, sizeof rec.address, address);
        rec.port = port;
        Put(rec.text1, sizeof rec.text1, service);
        // text2 gets the endpoint reference address, which identifies the device apart from its
        // service URL.
        Put(rec.text2, sizeof rec.text2, Child(Child(m, "EndpointReference"), "Address").text().get());
        std::string mac = Scope(scopes, "MAC");
        Put(rec.mac, sizeof rec.mac, mac);
        Put(rec.text3, sizeof rec.text3, Scope(scopes, "name"));
        Put(rec.model, sizeof rec.model, Scope(scopes, "hardware"));
        out.push_back(rec);
    }
    return out;
}

}  // namespace discovery
