#pragma once

// The network side of adding or editing an ONVIF or maker camera: the media probe with the
// choice of the live and the record stream, the network read and the maker's model query.
// Blocking; runs on a probe worker thread (devices/ProbeRunner.h), never on the GUI thread, and
// touches no widget and no database.

#include <string>

namespace devices {

struct ProbeRequest {
    std::string ip;
    std::string port;  // the camera's ONVIF port text
    std::string user;
    std::string password;
    // ONVIF add and search: ask GetAllCapability first and try the reported media address first.
    bool capabilitiesFirst = false;
    bool readNetwork = false;  // fill netmask and webPort
    bool askModel = false;     // maker camera: fill model from the web port
};

struct ProbeResult {
    std::string liveUri;
    std::string recordUri;
    std::string netmask;  // "" when the network read failed
    int webPort = 0;
    std::string model;  // "" when the model query failed
};

// 0 when the media service answered and gave the stream addresses; -1 when the camera cannot be
// reached or refuses the user name and password (or the thread's probe was cancelled).
int ProbeCamera(const ProbeRequest& request, ProbeResult* result);

// "uuid" of a maker camera: the model when it begins with "M", else "networkcamera".
std::string MakerUuidOf(const std::string& model);

// The device_service address of a camera.
std::string DeviceServiceAddress(const std::string& ip, const std::string& port);

}  // namespace devices
