#pragma once
#include <pugixml.hpp>

#include <string>

namespace onvif {

// Namespaces of the requests we build.
inline constexpr const char* kNsDevice = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr const char* kNsMedia = "http://www.onvif.org/ver10/media/wsdl";
inline constexpr const char* kNsPtz = "http://www.onvif.org/ver20/ptz/wsdl";
inline constexpr const char* kNsImaging = "http://www.onvif.org/ver20/imaging/wsdl";
inline constexpr const char* kNsSchema = "http://www.onvif.org/ver10/schema";

// One SOAP 1.2 endpoint of a device. Requests carry a WS-Security UsernameToken with
// PasswordDigest, its time stamp moved by the device clock offset; HTTP Digest is answered when
// the device asks for it. The password is never sent in clear and never logged.
class SoapClient {
public:
    SoapClient(std::string address, std::string user, std::string password);

    void SetAddress(std::string address) { m_address = std::move(address); }
    const std::string& Address() const { return m_address; }

    // Posts one request. bodyXml is the element inside soap:Body; it may use the prefixes
    // tds, trt, tptz, timg and tt. On success reply holds the whole envelope and body points at
    // the first element inside soap:Body. False on a transport error, an HTTP error status, a
    // SOAP fault or an unparsable reply.
    bool Call(const std::string& action, const std::string& bodyXml, pugi::xml_document& reply,
              pugi::xml_node& body, bool authenticate = true);

    // Seconds to add to our UTC clock to get the device's, learned once per host.
    long ClockOffset();

    // Time-outs of every request, in milliseconds.
    static constexpr long kConnectTimeoutMs = 3000;
    static constexpr long kTotalTimeoutMs = 5000;

private:
    bool CallOnce(const std::string& action, const std::string& bodyXml, pugi::xml_document& reply,
                  pugi::xml_node& body, bool authenticate);
    std::string SecurityHeader();
    bool Post(const std::string& action, const std::string& envelope, std::string& response);
    bool FetchDeviceTime(const std::string& address, long& offset);

    std::string m_address;
    std::string m_user;
    std::string m_password;
    bool m_haveOffset = false;
    bool m_offsetFromCache = false;
    long m_lastStatus = 0;
    bool m_hostSilent = false;  // the clock read just now got no HTTP answer at all
    long m_offset = 0;
};

// The device_service address on the host and port of any service address ("" when it has none).
std::string DeviceServiceOf(const std::string& address);

// The video source of the first profile that a media service of this host reported, so imaging
// calls made with the usual placeholder token reach the camera's real source ("" when unknown).
void RememberVideoSource(const std::string& address, const std::string& token);
std::string KnownVideoSource(const std::string& address);

// Makes sure curl_global_init ran once before any handle is made.
void EnsureCurl();

}  // namespace onvif
