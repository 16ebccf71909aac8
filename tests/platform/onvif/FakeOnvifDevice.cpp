/*
 * A fake ONVIF device on top of FakeHttpServer. Each request is first logged raw, then passed
 * through optional HTTP Digest, per-path failure switches and the model query. It is then parsed
 * as SOAP, and every operation except GetSystemDateAndTime must carry a valid WS-Security digest;
 * it is then recorded as a Call and answered by Answer with a canned body. m_lock guards m_raw,
 * m_calls, clockSkew and m_presets, because Handle runs on the server thread while tests read
 * calls and change skew from their own. Presets persist between calls, so SetPreset, GetPresets
 * and RemovePreset see each other's effects.
 */
#include "FakeOnvifDevice.h"

#include <openssl/evp.h>
#include <pugixml.hpp>

#include <cstring>
#include <ctime>
#include <sstream>

namespace {

// Drops the namespace prefix so tds:GetProfiles and GetProfiles compare equal; the namespace
// itself is never checked.
std::string_view Local(const pugi::xml_node& n) {
    std::string_view s = n.name();
    const size_t c = s.find(':');
    return c == std::string_view::npos ? s : s.substr(c + 1);
}

// Searches depth-first, in document order, for the first element with that local name at any
// depth. An empty node is returned when none matches; its text reads as empty and Find on it finds
// nothing, so callers chain lookups without checks.
pugi::xml_node Find(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) {
            continue;
        }
        if (Local(c) == name) {
            return c;
        }
        if (pugi::xml_node hit = Find(c, name)) {
            return hit;
        }
    }
    return {};
}

// EVP_DecodeBlock writes whole 3-byte groups and counts '=' padding as zero bytes, so the padding
// count is subtracted. An 8-character input ending in one '=' gives 6 bytes minus 1, so 5;
// undecodable input gives an empty string.
std::string Unbase64(const std::string& in) {
    std::string out(in.size(), '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (n < 0) {
        return {};
    }
    size_t pad = 0;
    while (pad < in.size() && in[in.size() - 1 - pad] == '=') {
        ++pad;
    }
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

std::string Base64(const std::string& in) {
    // Allows 4 characters per started 3-byte group plus the terminator EVP_EncodeBlock writes;
    // resizing to its return value drops that terminator. A 20-byte SHA-1 gives 28 characters.
    std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Declares every prefix the canned answers use, so inner fragments can use tds, trt, tptz, timg
// and tt freely.
std::string Envelope(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
           "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
           "xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" "
           "xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\" "
           "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><env:Body>" +
           inner + "</env:Body></env:Envelope>";
}

// The reason text is inserted as given, without escaping.
HttpResponse Fault(int status, const std::string& reason) {
    HttpResponse r;
    r.status = status;
    r.body =
        Envelope("<env:Fault><env:Code><env:Value>env:Sender</env:Value></env:Code><env:Reason><env:Text>" +
                 reason + "</env:Text></env:Reason></env:Fault>");
    return r;
}

}  // namespace

FakeOnvifDevice::FakeOnvifDevice(Options options) : m_opt(std::move(options)) {
    // The server starts its thread on construction, so it is created here, after m_opt is set,
    // since Handle reads m_opt.
    m_server =
        std::make_unique<FakeHttpServer>([this](const HttpRequest& r) { return Handle(r); }, m_opt.host);
}

std::vector<FakeOnvifDevice::Call> FakeOnvifDevice::Calls() const {
    // A copy is taken under the lock so callers can iterate while the server thread keeps
    // appending.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
}

std::vector<FakeOnvifDevice::Call> FakeOnvifDevice::CallsOf(const std::string& op) const {
    std::vector<Call> out;
    // Filters the snapshot from Calls, so this method takes no lock of its own.
    for (const Call& c : Calls()) {
        if (c.op == op) {
            out.push_back(c);
        }
    }
    return out;
}

std::string FakeOnvifDevice::RawTraffic() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_raw;
}

// The user must match and the Password Type must name PasswordDigest. The nonce must decode to
// something, and Created must parse as UTC within 10 s of the device clock (ours plus skew).
// Finally the password must equal Base64(SHA-1(decoded nonce + created + password)).
bool FakeOnvifDevice::CheckToken(const std::string& envelope, long skew) const {
    pugi::xml_document doc;
    if (!doc.load_string(envelope.c_str())) {
        return false;
    }
    // A missing token or element reads as empty, so such envelopes fail the user or nonce check.
    const pugi::xml_node token = Find(doc, "UsernameToken");
    const std::string user = Find(token, "Username").text().get();
    const pugi::xml_node pw = Find(token, "Password");
    const std::string nonce = Unbase64(Find(token, "Nonce").text().get());
    const std::string created = Find(token, "Created").text().get();
    if (user != m_opt.user ||
        std::string(pw.attribute("Type").value()).find("#PasswordDigest") == std::string::npos ||
        nonce.empty()) {
        return false;
    }
    std::tm tm{};
    // The format ends in a literal Z, so a Created with fractional seconds fails to match and is
    // rejected.
    if (strptime(created.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm) == nullptr) {
        return false;
    }
    // With skew 3600, a Created taken from our own clock gives a diff near -3600 and is rejected;
    // a client that first reads the device time passes.
    const long deviceNow = static_cast<long>(std::time(nullptr)) + skew;
    const long diff = static_cast<long>(timegm(&tm)) - deviceNow;
    if (diff < -10 || diff > 10) {
        return false;
    }
    const std::string material = nonce + created + m_opt.password;
    unsigned char sha[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(material.data(), material.size(), sha, &len, EVP_sha1(), nullptr);
    return Base64(std::string(reinterpret_cast<char*>(sha), len)) == pw.text().get();
}

HttpResponse FakeOnvifDevice::Handle(const HttpRequest& req) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Logging comes before every check, so rejected requests still appear in RawTraffic.
        m_raw += req.method + " " + req.target + "\n";
        for (const auto& [k, v] : req.headers) {
            m_raw += k + ": " + v + "\n";
        }
        m_raw += req.body + "\n";
    }
    // The realm and nonce are fixed, so one Digest answer stays valid for every later request.
    static const std::string kRealm = "fake-onvif";
    static const std::string kNonce = "abc123nonce";
    if (m_opt.httpDigest && !CheckHttpDigest(req, m_opt.user, m_opt.password, kRealm, kNonce)) {
        HttpResponse r;
        r.status = 401;
        r.extraHeaders = DigestChallenge(kRealm, kNonce);
        return r;
    }
    // This check runs before the 404 switch, so with both options set /onvif/Media answers 500.
    if (req.target == "/onvif/Media" && m_opt.mediaPathFails) {
        return Fault(500, "no media here");
    }
    if ((req.target == "/onvif/Media" && m_opt.mediaOnlyAtXAddr) ||
        (req.target == "/onvif/Imaging" && m_opt.noImaging)) {
        HttpResponse r;
        r.status = 404;
        r.contentType = "text/plain";
        r.body = "not found";
        return r;
    }
    if (req.method == "GET" && req.target.rfind("/vb.htm?paratest=productmodel", 0) == 0 &&
        !m_opt.productModel.empty()) {
        std::lock_guard<std::mutex> lock(m_lock);
        // Model queries are recorded before their Digest check, so the unauthenticated first
        // attempt appears in Calls too.
        m_calls.push_back({req.target, "productmodel", ""});
        HttpResponse r;
        if (!CheckHttpDigest(req, m_opt.user, m_opt.password, kRealm, kNonce)) {
            r.status = 401;
            r.extraHeaders = DigestChallenge(kRealm, kNonce);
            return r;
        }
        r.contentType = "text/plain";
        r.body = "productmodel=" + m_opt.productModel + "\r\n";
        return r;
    }
    pugi::xml_document doc;
    if (!doc.load_string(req.body.c_str())) {
        return Fault(400, "bad xml");
    }
    const pugi::xml_node body = Find(doc, "Body");
    // The operation is the first element child of Body; text or comments before it are skipped.
    pugi::xml_node op = body.first_child();
    while (op && op.type() != pugi::node_element) {
        op = op.next_sibling();
    }
    std::ostringstream inner;
    // The request element is written back out without indentation; the text becomes both
    // Call::body and the input to Answer.
    op.print(inner, "", pugi::format_raw);
    const std::string name(Local(op));
    long skew = 0;
    {
        // clockSkew is read under the lock because SetClockSkew can change it from the test
        // thread.
        std::lock_guard<std::mutex> lock(m_lock);
        skew = m_opt.clockSkew;
    }
    // GetSystemDateAndTime is exempt so a client can learn the device clock before it can build a
    // token that passes the time window.
    if (name != "GetSystemDateAndTime" && !CheckToken(req.body, skew)) {
        return Fault(400, "ter:NotAuthorized");
    }
    // Media calls are refused only at the device service path, so they still succeed at the
    // reported XAddr.
    if (m_opt.mediaOnlyAtXAddr && req.target == "/onvif/device_service" &&
        (name == "GetProfiles" || name == "GetStreamUri")) {
        return Fault(400, "ter:ActionNotSupported");
    }
    // The lock stays held through Answer, which also covers m_presets.
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.push_back({req.target, name, inner.str()});
    HttpResponse r;
    r.body = Envelope(Answer(name, inner.str()));
    return r;
}

std::string FakeOnvifDevice::WebPort() const {
    // Without productModel the device reports 8080; with it, the device reports its own port,
    // where the model query is served.
    return m_opt.productModel.empty() ? "8080" : std::to_string(m_server->Port());
}

std::string FakeOnvifDevice::Answer(const std::string& op, const std::string& body) {
    // base is this server's URL with no path; every reported XAddr is built from it.
    const std::string base = m_server->Url("");
    // nestedOp wins over every canned answer: nestedDepth empty tt:a elements open and then close,
    // so depth 2 gives two opening tags followed by two closing tags.
    if (op == m_opt.nestedOp) {
        std::string out = "<tds:" + op + "Response>";
        out.reserve(out.size() * 2 + 7 * static_cast<size_t>(m_opt.nestedDepth));
        for (int i = 0; i < m_opt.nestedDepth; ++i) {
            out += "<tt:a>";
        }
        for (int i = 0; i < m_opt.nestedDepth; ++i) {
            out += "</tt:a>";
        }
        return out + "</tds:" + op + "Response>";
    }
    if (op == "GetSystemDateAndTime") {
        // The reported time is our clock shifted by clockSkew, which lets a client work out the
        // offset CheckToken expects.
        const time_t now = std::time(nullptr) + m_opt.clockSkew;
        std::tm tm{};
        gmtime_r(&now, &tm);
        char buf[512];
        std::snprintf(
            buf, sizeof buf,
            "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:UTCDateTime><tt:Time>"
            "<tt:Hour>%d</tt:Hour><tt:Minute>%d</tt:Minute><tt:Second>%d</tt:Second></tt:Time><tt:Date>"
            "<tt:Year>%d</tt:Year><tt:Month>%d</tt:Month><tt:Day>%d</tt:Day></tt:Date></tt:UTCDateTime>"
            "</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>",
            tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        return buf;
    }
    if (op == "GetCapabilities") {
        // An empty mediaXAddr gives /onvif/Media on this server, one starting with '/' is appended
        // to base, and any other value is reported as given.
        const std::string media = m_opt.mediaXAddr.empty()     ? base + "/onvif/Media"
                                  : m_opt.mediaXAddr[0] == '/' ? base + m_opt.mediaXAddr
                                                               : m_opt.mediaXAddr;
        const std::string imaging =
            m_opt.noImaging ? "" : "<tt:Imaging><tt:XAddr>" + base + "/onvif/Imaging</tt:XAddr></tt:Imaging>";
        return "<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Device><tt:XAddr>" + base +
               "/onvif/device_service</tt:XAddr></tt:Device>" + imaging + "<tt:Media><tt:XAddr>" + media +
               "</tt:XAddr></tt:Media><tt:PTZ><tt:XAddr>" + base +
               "/onvif/PTZ</tt:XAddr></tt:PTZ></tds:Capabilities></tds:GetCapabilitiesResponse>";
    }
    if (op == "GetProfiles") {
        // Width, height and frame-rate limit per profile; at most three profiles are listed
        // whatever profiles asks for, and zero or fewer lists none.
        static const int kRes[3][3] = {{1920, 1080, 25}, {640, 360, 15}, {320, 180, 10}};
        std::string out = "<trt:GetProfilesResponse>";
        for (int i = 0; i < m_opt.profiles && i < 3; ++i) {
            out += "<trt:Profiles token=\"Profile_" + std::to_string(i) + "\" fixed=\"true\"><tt:Name>p" +
                   std::to_string(i) +
                   "</tt:Name><tt:VideoSourceConfiguration "
                   "token=\"VSC\"><tt:SourceToken>VS_main</tt:SourceToken>"
                   "</tt:VideoSourceConfiguration><tt:VideoEncoderConfiguration token=\"VE" +
                   std::to_string(i) + "\"><tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>" +
                   std::to_string(kRes[i][0]) + "</tt:Width><tt:Height>" + std::to_string(kRes[i][1]) +
                   "</tt:Height></tt:Resolution><tt:RateControl><tt:FrameRateLimit>" +
                   std::to_string(kRes[i][2]) +
                   "</tt:FrameRateLimit></tt:RateControl></tt:VideoEncoderConfiguration></trt:Profiles>";
        }
        return out + "</trt:GetProfilesResponse>";
    }
    if (op == "GetStreamUri") {
        // Without an override, the URI path ends with the requested ProfileToken, such as
        // /Profile_1.
        std::string uri = m_opt.streamUri;
        if (uri.empty()) {
            pugi::xml_document d;
            d.load_string(body.c_str());
            uri = "rtsp://127.0.0.1:8554/" + std::string(Find(d, "ProfileToken").text().get());
        }
        return "<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>" + uri +
               "</tt:Uri></trt:MediaUri></trt:GetStreamUriResponse>";
    }
    if (op == "GetNetworkInterfaces") {
        // Network answers are fixed and do not reflect the loopback address actually served.
        return "<tds:GetNetworkInterfacesResponse><tds:NetworkInterfaces "
               "token=\"eth0\"><tt:Enabled>true</tt:Enabled>"
               "<tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Config><tt:Manual><tt:Address>192.168.1.64</"
               "tt:Address>"
               "<tt:PrefixLength>24</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP></tt:Config></"
               "tt:IPv4>"
               "</tds:NetworkInterfaces></tds:GetNetworkInterfacesResponse>";
    }
    if (op == "GetDefaultGateway") {
        return "<tds:GetDefaultGatewayResponse><tds:NetworkGateway><tt:IPv4Address>192.168.1.1</"
               "tt:IPv4Address>"
               "</tds:NetworkGateway></tds:GetDefaultGatewayResponse>";
    }
    if (op == "GetNetworkProtocols") {
        // The HTTP port comes from WebPort, so it follows productModel.
        return "<tds:GetNetworkProtocolsResponse><tds:NetworkProtocols><tt:Name>RTSP</"
               "tt:Name><tt:Enabled>true"
               "</tt:Enabled><tt:Port>554</tt:Port></tds:NetworkProtocols><tds:NetworkProtocols><tt:Name>HTTP"
               "</tt:Name><tt:Enabled>true</tt:Enabled><tt:Port>" +
               WebPort() +
               "</tt:Port></tds:NetworkProtocols>"
               "</tds:GetNetworkProtocolsResponse>";
    }
    if (op == "GetPresets") {
        std::string out = "<tptz:GetPresetsResponse>";
        for (const auto& [name, token] : m_presets) {
            out += "<tptz:Preset token=\"" + token + "\"><tt:Name>" + name + "</tt:Name></tptz:Preset>";
        }
        return out + "</tptz:GetPresetsResponse>";
    }
    // A request that names a PresetToken gets it back and nothing is stored. Without one, token PT
    // plus (count + 100) is stored under PresetName, so the first is PT100; reusing a name
    // replaces its token.
    if (op == "SetPreset") {
        pugi::xml_document d;
        d.load_string(body.c_str());
        std::string token = Find(d, "PresetToken").text().get();
        if (token.empty()) {
            token = "PT" + std::to_string(m_presets.size() + 100);
            m_presets[Find(d, "PresetName").text().get()] = token;
        }
        return "<tptz:SetPresetResponse><tptz:PresetToken>" + token +
               "</tptz:PresetToken></tptz:SetPresetResponse>";
    }
    // Removes the first preset with that token; an unknown token still answers success.
    if (op == "RemovePreset") {
        pugi::xml_document d;
        d.load_string(body.c_str());
        const std::string token = Find(d, "PresetToken").text().get();
        for (auto it = m_presets.begin(); it != m_presets.end(); ++it) {
            if (it->second == token) {
                m_presets.erase(it);
                break;
            }
        }
        return "<tptz:RemovePresetResponse/>";
    }
    if (op == "GetOptions") {
        // Fixed ranges; the settings below fall inside them, including fractional and negative
        // values.
        return "<timg:GetOptionsResponse><timg:ImagingOptions><tt:Brightness><tt:Min>0</tt:Min><tt:Max>255</"
               "tt:Max>"
               "</tt:Brightness><tt:ColorSaturation><tt:Min>0</tt:Min><tt:Max>100</tt:Max></"
               "tt:ColorSaturation>"
               "<tt:Contrast><tt:Min>-50</tt:Min><tt:Max>50</tt:Max></tt:Contrast></timg:ImagingOptions>"
               "</timg:GetOptionsResponse>";
    }
    if (op == "GetImagingSettings") {
        return "<timg:GetImagingSettingsResponse><timg:ImagingSettings><tt:Brightness>128.5</tt:Brightness>"
               "<tt:ColorSaturation>49.5</tt:ColorSaturation><tt:Contrast>-10</tt:Contrast>"
               "</timg:ImagingSettings></timg:GetImagingSettingsResponse>";
    }
    if (op == "GetMoveOptions") {
        return "<timg:GetMoveOptionsResponse><timg:MoveOptions><tt:Continuous><tt:Speed><tt:Min>-2</tt:Min>"
               "<tt:Max>2</tt:Max></tt:Speed></tt:Continuous></timg:MoveOptions></"
               "timg:GetMoveOptionsResponse>";
    }
    // Every other call succeeds with an empty answer of its own name.
    const std::string prefix = body.substr(1, body.find(':') - 1);
    // The prefix runs from after '<' to the first ':' in the request element, so a trt:Foo request
    // gets an empty trt:FooResponse.
    return "<" + prefix + ":" + op + "Response/>";
}
