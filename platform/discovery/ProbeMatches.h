#pragma once
#include "discovery/OvDeviceList.h"

#include <set>
#include <string>
#include <vector>

namespace discovery {

// Builds a WS-Discovery Probe for network video transmitters with the given message id.
std::string BuildProbe(const std::string& messageId);

// Reads one datagram. Only ProbeMatches that relate to one of our message ids count; each match
// with an http(s) address on a dotted IPv4 host and a port 1-65535 becomes a record. Anything
// malformed is skipped. Returns the records found.
std::vector<OvDeviceList> ParseProbeMatches(const char* data, size_t size,
                                            const std::set<std::string>& ourIds);

// Splits "http://a.b.c.d[:port]/path" into address and port; false when it is not that form.
bool SplitServiceAddress(const std::string& url, std::string& address, int& port);

}  // namespace discovery
