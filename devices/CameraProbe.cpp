/*
 * Probes a camera's ONVIF media service for its stream addresses and, on request, its network
 * settings and the maker's model. ProbeCamera builds a list of candidate media addresses, tries
 * them in order through one CMedia, and picks the record and live profiles with
 * RecordProfileIndex. The network and model reads come afterwards and only fill extra fields;
 * their failure never turns a successful probe into -1.
 */
#include "devices/CameraProbe.h"

#include <vector>

#include "devices/DeviceChecks.h"
#include "onvif/HttpFetch.h"
#include "onvif/NdOnvif.h"

namespace devices {
namespace {

// Reads the profiles from the first address that serves them.
bool InitMedia(CMedia& media, const std::vector<std::string>& addresses) {
    for (size_t i = 0; i < addresses.size(); ++i) {
        // The first address is already given to the CMedia constructor, so SetIP is needed only
        // from the second on; each failed Init_Media moves to the next address.
        if (i > 0) {
            media.SetIP(addresses[i].c_str());
        }
        if (media.Init_Media() == 0) {
            return true;
        }
    }
    return false;
}

void AddOnce(std::vector<std::string>& list, const std::string& address) {
    // Empty addresses are dropped and a repeat keeps its first place, so a reported address equal
    // to a fixed one is tried once.
    if (!address.empty()) {
        for (const std::string& a : list) {
            if (a == address) {
                return;
            }
        }
        list.push_back(address);
    }
}

}  // namespace

std::string DeviceServiceAddress(const std::string& ip, const std::string& port) {
    return "http://" + ip + ":" + port + "/onvif/device_service";
}

std::string MakerUuidOf(const std::string& model) {
    return !model.empty() && model[0] == 'M' ? model.substr(0, 63) : std::string("networkcamera");
}

int ProbeCamera(const ProbeRequest& request, ProbeResult* result) {
    if (result == nullptr) {
        return -1;
    }
    *result = ProbeResult{};
    const std::string deviceService = DeviceServiceAddress(request.ip, request.port);
    const std::string fixedMedia = "http://" + request.ip + ":" + request.port + "/onvif/Media";

    // The reported media address is asked for in every case: a camera whose media service lives
    // elsewhere is still reached when the usual addresses fail.
    std::string reported;
    {
        // The capability query runs in its own scope, so this CDeviceMgr is gone before the media
        // probe; a failed query leaves reported empty, which AddOnce skips.
        CDeviceMgr device(deviceService.c_str(), request.user.c_str(), request.password.c_str());
        Ov_Namespace ns{};
        if (device.GetAllCapability(&ns) == 0) {
            reported = MediaAddressOnCamera(ns.media, request.ip, request.port);
        }
    }
    std::vector<std::string> addresses;
    if (request.capabilitiesFirst) {
        AddOnce(addresses, reported);
        AddOnce(addresses, deviceService);
        AddOnce(addresses, fixedMedia);
    } else {
        AddOnce(addresses, fixedMedia);
        AddOnce(addresses, deviceService);
        AddOnce(addresses, reported);
    }
    // deviceService and fixedMedia are never empty, so the list always holds at least two
    // addresses and front() has one to give.
    CMedia media(addresses.front().c_str(), request.user.c_str(), request.password.c_str());
    if (!InitMedia(media, addresses)) {
        return -1;
    }
    const int kind = media.GetStreamType();
    // Stream type 0 asks for one profile, 1 for two, anything else for three; entries has room for
    // three.
    const int want = kind == 0 ? 1 : (kind == 1 ? 2 : 3);
    Media entries[3] = {};
    const int loaded = media.LoadMediaInfo(entries, want);
    if (loaded <= 0) {
        return -1;
    }
    char uri[256] = {};
    // With one profile, live and record share its URI; with more, only entries 0 and 1 are
    // compared, and the one that does not record becomes live.
    if (loaded == 1) {
        if (media.GetStreamUri(entries[0].token, uri, sizeof uri) != 0) {
            return -1;
        }
        result->liveUri = result->recordUri = uri;
    } else {
        const int rec = RecordProfileIndex(entries[0], entries[1]);
        if (media.GetStreamUri(entries[rec].token, uri, sizeof uri) != 0) {
            return -1;
        }
        result->recordUri = uri;
        if (media.GetStreamUri(entries[1 - rec].token, uri, sizeof uri) != 0) {
            return -1;
        }
        result->liveUri = uri;
    }

    // askModel also starts the network read, because the model query needs the web port it
    // returns.
    if (request.readNetwork || request.askModel) {
        CDeviceMgr device(deviceService.c_str(), request.user.c_str(), request.password.c_str());
        Network net{};
        if (device.GetNetwork(&net) == 0) {
            // The netmask is cut to 63 characters; a failed read leaves netmask empty and webPort
            // 0, and webPort 0 skips the model query.
            result->netmask = std::string(net.netmask).substr(0, 63);
            result->webPort = net.port;
        }
    }
    if (request.askModel && result->webPort > 0) {
        char model[256] = {};
        // Only a fetch that succeeded is parsed; the credentials go as HTTP Digest, never in the
        // address.
        if (FetchMakerModel(request.ip.c_str(), result->webPort, request.user.c_str(),
                            request.password.c_str(), model, sizeof model) == 0) {
            result->model = model;
        }
    }
    return 0;
}

}  // namespace devices
