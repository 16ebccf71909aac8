#pragma once
#include "onvif/OnvifTypes.h"
#include "onvif/SoapClient.h"

#include <memory>

// Imaging service of one camera. Values are in the order brightness, saturation, contrast,
// sharpness. Calls return 0 on success and -1 on failure. The placeholder token "VideoSource_1"
// stands for the video source of the camera's first profile once a CMedia has read the profiles
// of that host; any other token is used as given.
class CImage {
public:
    CImage() = default;

    int Init_Image(const char* address, const char* user, const char* password);

    // Ranges for option->token. A range the camera does not offer reads as 0 to 100 and is left
    // out of later SetImageInfo calls.
    int GetImageOption(ImagingOption* option);
    int GetImageInfo(ImagingInfo* info);
    int SetImageInfo(const ImagingInfo* info);

    // Continuous focus speed range.
    int GetFocusOption(FocusOption* option);
    int FocusMove(const FocusMoveInfo* move);
    int Stop(const char* token);

    static constexpr const char* kDefaultToken = "VideoSource_1";

private:
    std::string Token(const char* field, size_t size) const;

    std::unique_ptr<onvif::SoapClient> m_soap;
    bool m_offered[4] = {true, true, true, true};
};
