#pragma once
#include "onvif/OnvifTypes.h"
#include "onvif/SoapClient.h"

// Device service of one camera: service addresses and the IPv4 network settings.
class CDeviceMgr {
public:
    CDeviceMgr(const char* address, const char* user, const char* password);

    // Fills the media, imaging, PTZ, device and event addresses that the device reports (only
    // http/https addresses are taken). 0 on success, -1 on failure.
    int GetAllCapability(Ov_Namespace* ns);

    // Address, netmask and gateway of the first IPv4 interface, and the HTTP port. 0 / -1.
    int GetNetwork(Network* net);

    // Sets a fixed IPv4 address, netmask and gateway on the first interface, and the HTTP port
    // when net->port is not 0. 0 on success.
    int SetNetwork(const Network* net);

private:
    bool FirstInterface(std::string& token, std::string& address, int& prefix);

    onvif::SoapClient m_soap;
};
