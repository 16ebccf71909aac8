#pragma once
#include "discovery/OvDeviceList.h"

#include <string>
#include <vector>

namespace discovery {

// One blocking search (COvDiscovery::LoadDevice: rounds Probes over seconds of listening), its
// records copied out of the library's array. An empty probeIp probes the multicast group, else
// that address and port alone. Empty when nothing answered or no socket could be opened.
std::vector<OvDeviceList> DiscoverDevices(const std::string& probeIp, int probePort, int rounds, int seconds);

}  // namespace discovery
