/*
 * Runs one COvDiscovery search, aimed at probeIp and probePort when an address is given, and
 * copies the records into a vector, so the caller owns nothing that needs DeleteData.
 */
#include "discovery/DiscoverDevices.h"

#include "discovery/OvDiscovery.h"

namespace discovery {

std::vector<OvDeviceList> DiscoverDevices(const std::string& probeIp, int probePort, int rounds,
                                          int seconds) {
    COvDiscovery discovery;
    if (!probeIp.empty()) {
        discovery.SetProbeTarget(probeIp.c_str(), probePort);
    }
    OvDeviceList* list = nullptr;
    int count = 0;
    discovery.LoadDevice(&list, &count, rounds, seconds);
    std::vector<OvDeviceList> found;
    if (list != nullptr && count > 0) {
        found.assign(list, list + count);
    }
    discovery.DeleteData(list);
    return found;
}

}  // namespace discovery
