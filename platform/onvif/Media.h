#pragma once
#include "onvif/OnvifTypes.h"
#include "onvif/SoapClient.h"

#include <string>
#include <vector>

// Media service of one camera: its profiles and their stream addresses.
class CMedia {
public:
    CMedia(const char* address, const char* user, const char* password);

    // Points the object at another service address (the device_service address of cameras that
    // serve the media calls there).
    void SetIP(const char* address);

    // Reads the profiles. 0 when at least one profile could be read, else -1.
    int Init_Media();

    // After a successful Init_Media: the number of profiles minus one (-1 before).
    int GetStreamType() const { return static_cast<int>(m_profiles.size()) - 1; }

    // Fills up to count records in profile order. Returns how many were filled.
    int LoadMediaInfo(Media* media, int count);

    // Writes the profile's RTSP address (rtsp or rtsps only) into out. 0 on success; on failure
    // out is an empty text.
    int GetStreamUri(const char* profileToken, char* out, int size);

private:
    onvif::SoapClient m_soap;
    std::vector<Media> m_profiles;
};
