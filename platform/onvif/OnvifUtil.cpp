/*
 * Helpers shared by the ONVIF services: filling fixed records from reply text, escaping text for
 * request XML, finding reply elements by local name whatever their namespace prefix, checking URL
 * schemes with curl's parser, and number text that does not depend on the locale. Child, Find and
 * Path return pugixml's empty node on a miss, so lookups can be chained and the result tested once
 * at the end.
 */
#include "onvif/OnvifUtil.h"

#include <curl/curl.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace onvif {

void CopyField(char* dst, size_t size, std::string_view src) {
    if (dst == nullptr || size == 0) {
        return;
    }
    size_t n = src.size() < size - 1 ? src.size() : size - 1;
    // Only when the text is cut: src[n] is the first byte left out, and a continuation byte there
    // means its character began earlier, so n steps back to that lead byte. Example: size 4 and
    // "ab€" (E2 82 AC) give n 3, then 2, so only "ab" is copied.
    if (n < src.size()) {
        // Step back over continuation bytes so no character is split.
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    std::memcpy(dst, src.data(), n);
    // The whole rest of the field is zeroed, so no older content survives behind the text.
    std::memset(dst + n, 0, size - n);
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string_view LocalName(const pugi::xml_node& node) {
    std::string_view name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view localName) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && LocalName(c) == localName) {
            return c;
        }
    }
    return {};
}

pugi::xml_node Find(const pugi::xml_node& node, std::string_view localName) {
    // Walked without recursion: a reply nested deep enough would otherwise overflow the stack of
    // the calling thread, and any host on the camera's address can send one before login.
    pugi::xml_node c = node.first_child();
    // Preorder walk: an element is tested before its children, so the first match in document
    // order wins, and only elements are descended into. At the end of a subtree the walk climbs
    // until a parent has a next sibling; reaching node itself ends the search.
    while (c && c != node) {
        if (c.type() == pugi::node_element && LocalName(c) == localName) {
            return c;
        }
        if (c.type() == pugi::node_element && c.first_child()) {
            c = c.first_child();
            continue;
        }
        while (c && c != node && !c.next_sibling()) {
            c = c.parent();
        }
        if (c && c != node) {
            c = c.next_sibling();
        }
    }
    return {};
}

pugi::xml_node Path(const pugi::xml_node& node, std::string_view path) {
    pugi::xml_node cur = node;
    // Each step is the text up to the next slash, looked up with one Child call; a missing step
    // empties cur and stops the loop, and an empty path returns node itself.
    while (cur && !path.empty()) {
        const size_t slash = path.find('/');
        cur = Child(cur, path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return cur;
}

bool HasScheme(const std::string& url, std::string_view allowed) {
    CURLU* h = curl_url();
    if (h == nullptr) {
        return false;
    }
    bool ok = false;
    char* scheme = nullptr;
    char* host = nullptr;
    // CURLU_NON_SUPPORT_SCHEME lets schemes this curl build cannot fetch, such as rtsp, parse too;
    // a URL without a host name is refused.
    if (curl_url_set(h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0') {
        std::string_view list = allowed;
        while (!list.empty() && !ok) {
            const size_t comma = list.find(',');
            ok = list.substr(0, comma) == scheme;
            list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        }
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(h);
    return ok;
}

}  // namespace onvif

namespace onvif {

std::string FormatFloat(float value) {
    char buf[32];
    // Three fixed decimals: 0.3f becomes "0.300", -1 becomes "-1.000".
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
    return std::string(buf, res.ptr);
}

bool ParseFloat(const pugi::xml_node& node, float& value) {
    std::string_view s = node.text().get();
    // from_chars accepts neither surrounding white space nor a leading '+', so both are stripped
    // first; " +1.5\n" gives 1.5.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    float v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // Trailing text ("1.5px"), empty text, out-of-range values and infinity or NaN all fail and
    // leave value untouched.
    if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace onvif
