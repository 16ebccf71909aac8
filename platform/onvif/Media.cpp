/*
 * Runs ONVIF media-service requests for one camera. Init_Media fetches the profiles and caches
 * them in m_profiles. It also records the first profile's video source for this address, so CImage
 * can resolve its placeholder token. LoadMediaInfo copies from that cache, and GetStreamUri asks
 * for an RTSP unicast address for one profile token.
 */
#include "onvif/Media.h"

#include "onvif/OnvifUtil.h"

#include <algorithm>
#include <cstring>

using namespace onvif;

namespace {
const char* Text(const char* s) {
    return s != nullptr ? s : "";
}
std::string Action(const char* op) {
    return std::string(kNsMedia) + "/" + op;
}
}  // namespace

CMedia::CMedia(const char* address, const char* user, const char* password)
    : m_soap(Text(address), Text(user), Text(password)) {}

// The profile cache is kept until the next Init_Media, even though the address changes.
void CMedia::SetIP(const char* address) {
    m_soap.SetAddress(Text(address));
}

int CMedia::Init_Media() {
    // The cache is cleared first, so a failed call leaves no profiles.
    m_profiles.clear();
    pugi::xml_document doc;
    pugi::xml_node body;
    if (!m_soap.Call(Action("GetProfiles"), "<trt:GetProfiles/>", doc, body)) {
        return -1;
    }
    for (pugi::xml_node p = body.first_child(); p; p = p.next_sibling()) {
        if (LocalName(p) != "Profiles") {
            continue;
        }
        const std::string token = p.attribute("token").value();
        // A profile is kept only when its token fits the field with its terminator.
        if (token.empty() || token.size() >= sizeof(Media::token)) {
            continue;  // a token we could not hand back whole is useless
        }
        Media m{};
        CopyField(m.token, sizeof m.token, token);
        const pugi::xml_node enc = Child(p, "VideoEncoderConfiguration");
        const long long width = Path(enc, "Resolution/Width").text().as_llong(0);
        const long long height = Path(enc, "Resolution/Height").text().as_llong(0);
        // Both sides must be 1-65535; for example, 1920 by 1080 gives 2073600 in second.
        const long long pixels =
            width > 0 && height > 0 && width <= 65535 && height <= 65535 ? width * height : 0;
        m.second = static_cast<int>(pixels);
        const int fps = Path(enc, "RateControl/FrameRateLimit").text().as_int(0);
        // A missing or non-positive frame rate is stored as 0.
        m.first = fps > 0 ? fps : 0;
        const pugi::xml_node src = Child(p, "VideoSourceConfiguration");
        CopyField(m.videoSource, sizeof m.videoSource, Child(src, "SourceToken").text().get());
        m_profiles.push_back(m);
    }
    if (m_profiles.empty()) {
        return -1;
    }
    // Only the first profile's source is recorded, keyed by this address.
    RememberVideoSource(m_soap.Address(), m_profiles.front().videoSource);
    return 0;
}

int CMedia::LoadMediaInfo(Media* media, int count) {
    if (media == nullptr || count <= 0) {
        return 0;
    }
    // Copies the smaller of count and the cached count and returns how many were copied, which is
    // 0 before Init_Media.
    const int n = std::min(count, static_cast<int>(m_profiles.size()));
    for (int i = 0; i < n; ++i) {
        media[i] = m_profiles[static_cast<size_t>(i)];
    }
    return n;
}

int CMedia::GetStreamUri(const char* profileToken, char* out, int size) {
    if (out == nullptr || size <= 0) {
        return -1;
    }
    std::memset(out, 0, static_cast<size_t>(size));
    if (profileToken == nullptr || profileToken[0] == '\0') {
        return -1;
    }
    const std::string request =
        "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream><tt:Transport>"
        "<tt:Protocol>RTSP</tt:Protocol></tt:Transport></trt:StreamSetup><trt:ProfileToken>" +
        XmlEscape(profileToken) + "</trt:ProfileToken></trt:GetStreamUri>";
    pugi::xml_document doc;
    pugi::xml_node body;
    if (!m_soap.Call(Action("GetStreamUri"), request, doc, body)) {
        return -1;
    }
    const std::string uri = Path(body, "MediaUri/Uri").text().get();
    // A cut address would open the wrong stream, so one that does not fit is refused.
    if (uri.size() >= static_cast<size_t>(size) || !HasScheme(uri, "rtsp,rtsps")) {
        return -1;
    }
    // out was zeroed earlier, so the copied URI is already terminated.
    std::memcpy(out, uri.data(), uri.size());
    return 0;
}
