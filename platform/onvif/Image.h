#pragma once
#include "onvif/OnvifTypes.h"
#include "onvif/SoapClient.h"

#include <memory>

// Imaging service of one camera. Values are in the order brightness, saturation, contrast,
// sharpness. Calls return 0 on success and -1 on failure.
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

private:
    std::unique_ptr<onvif::SoapClient> m_soap;
    bool m_offered[4] = {true, true, true, true};
};
