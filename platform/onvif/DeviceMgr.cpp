/*
 * Runs ONVIF device-service requests for one camera through a SoapClient. GetAllCapability
 * collects service addresses from GetCapabilities. GetNetwork and SetNetwork read and write the
 * IPv4 settings of the first interface that has a token. Both rely on FirstInterface for the
 * interface token and current address. Netmasks move between prefix lengths and dotted strings
 * through PrefixToMask and MaskToPrefix. Public calls return 0 on success and -1 on failure.
 */
#include "onvif/DeviceMgr.h"

#include "onvif/OnvifUtil.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

using namespace onvif;

namespace {

const char* Text(const char* s) {
    return s != nullptr ? s : "";
}

// The SOAP action is the device namespace, a slash and the operation name.
std::string Action(const char* op) {
    return std::string(kNsDevice) + "/" + op;
}

bool IsDottedIpv4(const std::string& s) {
    in_addr a{};
    return s.size() < 16 && inet_pton(AF_INET, s.c_str(), &a) == 1;
}

std::string PrefixToMask(int prefix) {
    if (prefix < 0 || prefix > 32) {
        return {};
    }
    const uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    in_addr a{htonl(mask)};
    char buf[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &a, buf, sizeof buf) != nullptr ? buf : "";
}

// -1 when the mask is not a run of ones followed by zeros.
int MaskToPrefix(const std::string& mask) {
    in_addr a{};
    if (inet_pton(AF_INET, mask.c_str(), &a) != 1) {
        return -1;
    }
    const uint32_t m = ntohl(a.s_addr);
    int prefix = 0;
    while (prefix < 32 && (m & (0x80000000u >> prefix)) != 0) {
        ++prefix;
    }
    const uint32_t rebuilt = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    return rebuilt == m ? prefix : -1;
}

// Only http and https URLs are copied, and the field is left as it was otherwise; dst must hold
// 256 bytes.
void CopyAddress(char* dst, const pugi::xml_node& node) {
    const std::string url = node.text().get();
    if (HasScheme(url, "http,https")) {
        CopyField(dst, 256, url);
    }
}

}  // namespace

CDeviceMgr::CDeviceMgr(const char* address, const char* user, const char* password)
    : m_soap(Text(address), Text(user), Text(password)) {}

int CDeviceMgr::GetAllCapability(Ov_Namespace* ns) {
    if (ns == nullptr) {
        return -1;
    }
    pugi::xml_document doc;
    pugi::xml_node body;
    if (!m_soap.Call(Action("GetCapabilities"),
                     "<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>", doc,
                     body)) {
        return -1;
    }
    // A service missing from the reply leaves its field unchanged.
    const pugi::xml_node caps = Find(body, "Capabilities");
    CopyAddress(ns->media, Path(caps, "Media/XAddr"));
    CopyAddress(ns->imaging, Path(caps, "Imaging/XAddr"));
    CopyAddress(ns->ptz, Path(caps, "PTZ/XAddr"));
    CopyAddress(ns->device, Path(caps, "Device/XAddr"));
    CopyAddress(ns->events, Path(caps, "Events/XAddr"));
    // Only the media address decides success; the other services are optional.
    return ns->media[0] != '\0' ? 0 : -1;
}

bool CDeviceMgr::FirstInterface(std::string& token, std::string& address, int& prefix) {
    pugi::xml_document doc;
    pugi::xml_node body;
    if (!m_soap.Call(Action("GetNetworkInterfaces"), "<tds:GetNetworkInterfaces/>", doc, body)) {
        return false;
    }
    // Interfaces are taken in reply order, and the first with a non-empty token ends the search.
    for (pugi::xml_node nic = body.first_child(); nic; nic = nic.next_sibling()) {
        if (LocalName(nic) != "NetworkInterfaces") {
            continue;
        }
        const pugi::xml_node v4 = Child(nic, "IPv4");
        const pugi::xml_node cfg = Child(v4, "Config");
        pugi::xml_node addr;
        // With DHCP on, the DHCP address is preferred. Otherwise, or when it is missing, the first
        // present of Manual, FromDHCP and LinkLocal is used.
        if (Child(cfg, "DHCP").text().as_bool()) {
            addr = Child(cfg, "FromDHCP");
        }
        for (const char* kind : {"Manual", "FromDHCP", "LinkLocal"}) {
            if (!addr) {
                addr = Child(cfg, kind);
            }
        }
        token = nic.attribute("token").value();
        address = Child(addr, "Address").text().get();
        // A missing prefix gives -1, which PrefixToMask later turns into an empty netmask.
        prefix = Child(addr, "PrefixLength").text().as_int(-1);
        if (!token.empty()) {
            return true;
        }
    }
    return false;
}

int CDeviceMgr::GetNetwork(Network* net) {
    if (net == nullptr) {
        return -1;
    }
    std::string token;
    std::string address;
    int prefix = -1;
    if (!FirstInterface(token, address, prefix)) {
        return -1;
    }
    // An address that is not dotted IPv4 leaves the field as it was.
    if (IsDottedIpv4(address)) {
        CopyField(net->address, sizeof net->address, address);
    }
    CopyField(net->netmask, sizeof net->netmask, PrefixToMask(prefix));

    pugi::xml_document doc;
    pugi::xml_node body;
    // Gateway and protocol lookups are best effort: their failure still lets GetNetwork return 0.
    // Both gateway fields get the same value.
    if (m_soap.Call(Action("GetDefaultGateway"), "<tds:GetDefaultGateway/>", doc, body)) {
        const std::string gw = Find(body, "IPv4Address").text().get();
        if (IsDottedIpv4(gw)) {
            CopyField(net->gateway, sizeof net->gateway, gw);
            CopyField(net->gateway2, sizeof net->gateway2, gw);
        }
    }
    pugi::xml_document pdoc;
    if (m_soap.Call(Action("GetNetworkProtocols"), "<tds:GetNetworkProtocols/>", pdoc, body)) {
        for (pugi::xml_node p = body.first_child(); p; p = p.next_sibling()) {
            if (LocalName(p) == "NetworkProtocols" && std::string(Child(p, "Name").text().get()) == "HTTP" &&
                Child(p, "Enabled").text().as_bool()) {
                const int port = Child(p, "Port").text().as_int(0);
                // Only the first enabled HTTP protocol counts, and a port outside 1-65535 is
                // stored as 0.
                net->port = port > 0 && port <= 65535 ? port : 0;
                break;
            }
        }
    }
    return 0;
}

int CDeviceMgr::SetNetwork(const Network* net) {
    if (net == nullptr) {
        return -1;
    }
    // strnlen keeps the read inside each fixed field even when a field lacks a terminator.
    const std::string address(net->address, strnlen(net->address, sizeof net->address));
    const std::string mask(net->netmask, strnlen(net->netmask, sizeof net->netmask));
    std::string gateway(net->gateway, strnlen(net->gateway, sizeof net->gateway));
    if (gateway.empty()) {
        gateway.assign(net->gateway2, strnlen(net->gateway2, sizeof net->gateway2));
    }
    const int prefix = MaskToPrefix(mask);
    if (!IsDottedIpv4(address) || prefix < 0 || !IsDottedIpv4(gateway) || net->port < 0 ||
        net->port > 65535) {
        return -1;
    }
    std::string token;
    std::string oldAddress;
    int oldPrefix = -1;
    // Only the interface token is needed here; the old address and prefix are not used.
    if (!FirstInterface(token, oldAddress, oldPrefix)) {
        return -1;
    }
    pugi::xml_document doc;
    pugi::xml_node body;
    // The gateway and port go first: once the address changes the device is gone from here.
    if (!m_soap.Call(Action("SetDefaultGateway"),
                     "<tds:SetDefaultGateway><tds:IPv4Address>" + gateway +
                         "</tds:IPv4Address></tds:SetDefaultGateway>",
                     doc, body)) {
        return -1;
    }
    // A port of 0 leaves the HTTP protocol settings untouched.
    if (net->port != 0 &&
        !m_soap.Call(Action("SetNetworkProtocols"),
                     "<tds:SetNetworkProtocols><tds:NetworkProtocols><tt:Name>HTTP</tt:Name>"
                     "<tt:Enabled>true</tt:Enabled><tt:Port>" +
                         std::to_string(net->port) +
                         "</tt:Port></tds:NetworkProtocols></tds:SetNetworkProtocols>",
                     doc, body)) {
        return -1;
    }
    // The token comes from the device and is escaped. The address and prefix are already checked
    // to be a dotted IPv4 and a number, so they carry no markup. DHCP is switched off.
    const std::string request = "<tds:SetNetworkInterfaces><tds:InterfaceToken>" + XmlEscape(token) +
                                "</tds:InterfaceToken><tds:NetworkInterface><tt:Enabled>true</tt:Enabled>"
                                "<tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Manual><tt:Address>" +
                                address + "</tt:Address><tt:PrefixLength>" + std::to_string(prefix) +
                                "</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP></tt:IPv4>"
                                "</tds:NetworkInterface></tds:SetNetworkInterfaces>";
    // A failure here does not undo the gateway and port already set.
    return m_soap.Call(Action("SetNetworkInterfaces"), request, doc, body) ? 0 : -1;
}
