#pragma once
#include <cstddef>

// One discovered device, 516 bytes, NUL-terminated UTF-8 texts.
struct OvDeviceList {
    char address[64];  // dotted IPv4 address of the device service
    int port;          // its port, 1-65535
    char text1[128];   // device service address (XAddr)
    char text2[64];    // endpoint reference, usually urn:uuid:...
    char mac[64];      // from an ".../MAC/..." scope, when the device gives one
    char text3[128];   // device name (name scope)
    char model[64];    // hardware scope
};
static_assert(sizeof(OvDeviceList) == 516);
static_assert(offsetof(OvDeviceList, port) == 64);
static_assert(offsetof(OvDeviceList, text1) == 68);
static_assert(offsetof(OvDeviceList, text2) == 196);
static_assert(offsetof(OvDeviceList, mac) == 260);
static_assert(offsetof(OvDeviceList, text3) == 324);
static_assert(offsetof(OvDeviceList, model) == 452);
