/*
 * Sends ONVIF imaging-service requests for brightness, saturation, contrast and sharpness, indexed
 * 0 to 3 in kNames order, plus continuous focus moves. Init_Image must create m_soap first; until
 * then every call returns -1. Each request names a video source through Token. Token swaps the
 * placeholder for the source that CMedia::Init_Media recorded for the same address. GetImageOption
 * records in m_offered which settings came with a usable range, and SetImageInfo sends only those.
 */
#include "onvif/Image.h"

#include "onvif/OnvifUtil.h"

#include <cstring>
#include <string>

using namespace onvif;

namespace {

// This order matches the indexes of range and value in the imaging structs.
constexpr const char* kNames[4] = {"Brightness", "ColorSaturation", "Contrast", "Sharpness"};

std::string Action(const char* op) {
    return std::string(kNsImaging) + "/" + op;
}

}  // namespace

// The field is read up to size bytes even without a terminator. The placeholder is replaced only
// when a source is known for this address, and the result is escaped for XML.
std::string CImage::Token(const char* field, size_t size) const {
    std::string token(field, strnlen(field, size));
    if (token == kDefaultToken) {
        const std::string known = KnownVideoSource(m_soap->Address());
        if (!known.empty()) {
            token = known;
        }
    }
    return XmlEscape(token);
}

int CImage::Init_Image(const char* address, const char* user, const char* password) {
    m_soap = std::make_unique<SoapClient>(address != nullptr ? address : "", user != nullptr ? user : "",
                                          password != nullptr ? password : "");
    // An address that is not http or https gives -1, but the client is kept either way.
    return HasScheme(m_soap->Address(), "http,https") ? 0 : -1;
}

int CImage::GetImageOption(ImagingOption* option) {
    if (m_soap == nullptr || option == nullptr) {
        return -1;
    }
    pugi::xml_document doc;
    pugi::xml_node body;
    if (!m_soap->Call(Action("GetOptions"),
                      "<timg:GetOptions><timg:VideoSourceToken>" +
                          Token(option->token, sizeof option->token) +
                          "</timg:VideoSourceToken></timg:GetOptions>",
                      doc, body)) {
        return -1;
    }
    const pugi::xml_node opts = Child(body, "ImagingOptions");
    int found = 0;
    for (int k = 0; k < 4; ++k) {
        const pugi::xml_node r = Child(opts, kNames[k]);
        float lo = 0;
        float hi = 0;
        // A setting counts as offered only when both Min and Max parse and Min is below Max. For
        // example, 0 and 100 qualify, but 50 and 50 do not.
        m_offered[k] = ParseFloat(Child(r, "Min"), lo) && ParseFloat(Child(r, "Max"), hi) && lo < hi;
        option->range[k][0] = m_offered[k] ? lo : 0.0f;
        option->range[k][1] = m_offered[k] ? hi : 100.0f;
        found += m_offered[k] ? 1 : 0;
    }
    // Success needs at least one offered range.
    return found > 0 ? 0 : -1;
}

int CImage::GetImageInfo(ImagingInfo* info) {
    if (m_soap == nullptr || info == nullptr) {
        return -1;
    }
    pugi::xml_document doc;
    pugi::xml_node body;
    if (!m_soap->Call(Action("GetImagingSettings"),
                      "<timg:GetImagingSettings><timg:VideoSourceToken>" +
                          Token(info->token, sizeof info->token) +
                          "</timg:VideoSourceToken></timg:GetImagingSettings>",
                      doc, body)) {
        return -1;
    }
    const pugi::xml_node settings = Child(body, "ImagingSettings");
    int found = 0;
    for (int k = 0; k < 4; ++k) {
        float v = 0;
        // Settings missing from the reply leave their value in info unchanged.
        if (ParseFloat(Child(settings, kNames[k]), v)) {
            info->value[k] = v;
            ++found;
        }
    }
    return found > 0 ? 0 : -1;
}

int CImage::SetImageInfo(const ImagingInfo* info) {
    if (m_soap == nullptr || info == nullptr) {
        return -1;
    }
    std::string req = "<timg:SetImagingSettings><timg:VideoSourceToken>" +
                      Token(info->token, sizeof info->token) +
                      "</timg:VideoSourceToken><timg:ImagingSettings>";
    for (int k = 0; k < 4; ++k) {
        // m_offered starts all true, so before any GetImageOption all four settings are sent.
        if (m_offered[k]) {
            req += std::string("<tt:") + kNames[k] + ">" + FormatFloat(info->value[k]) + "</tt:" + kNames[k] +
                   ">";
        }
    }
    // ForcePersistence asks the camera to keep the settings.
    req +=
        "</timg:ImagingSettings><timg:ForcePersistence>true</timg:ForcePersistence></"
        "timg:SetImagingSettings>";
    pugi::xml_document doc;
    pugi::xml_node body;
    return m_soap->Call(Action("SetImagingSettings"), req, doc, body) ? 0 : -1;
}

int CImage::GetFocusOption(FocusOption* option) {
    if (m_soap == nullptr || option == nullptr) {
        return -1;
    }
    pugi::xml_document doc;
    pugi::xml_node body;
    if (!m_soap->Call(Action("GetMoveOptions"),
                      "<timg:GetMoveOptions><timg:VideoSourceToken>" +
                          Token(option->token, sizeof option->token) +
                          "</timg:VideoSourceToken></timg:GetMoveOptions>",
                      doc, body)) {
        return -1;
    }
    const pugi::xml_node speed = Path(body, "MoveOptions/Continuous/Speed");
    float lo = 0;
    float hi = 0;
    // !(lo < hi) also rejects a pair that cannot be ordered, such as NaN.
    if (!ParseFloat(Child(speed, "Min"), lo) || !ParseFloat(Child(speed, "Max"), hi) || !(lo < hi)) {
        return -1;
    }
    option->min = lo;
    option->max = hi;
    return 0;
}

int CImage::FocusMove(const FocusMoveInfo* move) {
    if (m_soap == nullptr || move == nullptr) {
        return -1;
    }
    pugi::xml_document doc;
    pugi::xml_node body;
    return m_soap->Call(Action("Move"),
                        "<timg:Move><timg:VideoSourceToken>" + Token(move->token, sizeof move->token) +
                            "</timg:VideoSourceToken><timg:Focus><tt:Continuous><tt:Speed>" +
                            FormatFloat(move->speed) + "</tt:Speed></tt:Continuous></timg:Focus></timg:Move>",
                        doc, body)
               ? 0
               : -1;
}

int CImage::Stop(const char* token) {
    if (m_soap == nullptr || token == nullptr) {
        return -1;
    }
    pugi::xml_document doc;
    pugi::xml_node body;
    return m_soap->Call(Action("Stop"),
                        "<timg:Stop><timg:VideoSourceToken>" + Token(token, 64) +
                            "</timg:VideoSourceToken></timg:Stop>",
                        doc, body)
               ? 0
               : -1;
}
