#pragma once

// Held by the device search dialog for its lifetime; the search itself is COvDiscovery's.
class CDeviceDiscovery {
public:
    CDeviceDiscovery() = default;
};
