#pragma once
#include "discovery/OvDeviceList.h"

#include <string>

// Finds ONVIF devices on the local network with WS-Discovery: a Probe goes to
// 239.255.255.250:3702 through every IPv4 interface, and the answers become OvDeviceList records.
class COvDiscovery {
public:
    COvDiscovery();

    // One blocking search. rounds: how many Probes are sent (1-10), spread evenly over the
    // listening time; seconds: how long answers are collected (1-60). Values out of range are
    // moved into it. *list gets a library-owned array of *count records (null and 0 when nothing
    // was found); release it with DeleteData. A device that answers several rounds is listed
    // once. Returns *count, or -1 when no socket could be opened.
    int LoadDevice(OvDeviceList** list, int* count, int rounds, int seconds);

    // Frees what LoadDevice returned; a null list is fine.
    void DeleteData(OvDeviceList* list);

    // Sends the Probes to this address and port alone instead of the multicast group (a device
    // known by address, and tests that answer from loopback). An empty ip restores the group.
    void SetProbeTarget(const char* ip, int port);

    static constexpr const char* kGroup = "239.255.255.250";
    static constexpr int kPort = 3702;
    static constexpr int kMaxDevices = 512;

private:
    std::string m_targetIp;
    int m_targetPort = 0;
};
