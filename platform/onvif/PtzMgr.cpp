#include "onvif/PtzMgr.h"

#include "onvif/OnvifUtil.h"

using namespace onvif;

namespace {

std::string Action(const char* op) {
    return std::string(kNsPtz) + "/" + op;
}

std::string Num(float v) {
    return FormatFloat(v);
}

float Velocity(int speed) {
    if (speed < 1) {
        speed = 1;
    }
    if (speed > 10) {
        speed = 10;
    }
    return static_cast<float>(speed) / 10.0f;
}

}  // namespace

int CPtzMgr::Init_Ptz(const char* address, const char* user, const char* password, const char* profileToken) {
    m_soap = std::make_unique<SoapClient>(address != nullptr ? address : "", user != nullptr ? user : "",
                                          password != nullptr ? password : "");
    m_profile = profileToken != nullptr ? profileToken : "";
    return Ready() && HasScheme(m_soap->Address(), "http,https") ? 0 : -1;
}

bool CPtzMgr::Continuous(float pan, float tilt, float zoom, bool withZoom) {
    std::string req = "<tptz:ContinuousMove><tptz:ProfileToken>" + XmlEscape(m_profile) +
                      "</tptz:ProfileToken><tptz:Velocity>";
    if (withZoom) {
        req += "<tt:Zoom x=\"" + Num(zoom) + "\"/>";
    } else {
        req += "<tt:PanTilt x=\"" + Num(pan) + "\" y=\"" + Num(tilt) + "\"/>";
    }
    req += "</tptz:Velocity></tptz:ContinuousMove>";
    pugi::xml_document doc;
    pugi::xml_node body;
    return m_soap->Call(Action("ContinuousMove"), req, doc, body);
}

int CPtzMgr::MoveOvPtz(int direction, int speed) {
    if (!Ready()) {
        return -1;
    }
    static constexpr float kDir[8][2] = {{0, 1},  {0, -1}, {-1, 0},  {1, 0},
                                         {-1, 1}, {1, 1},  {-1, -1}, {1, -1}};
    const float v = Velocity(speed);
    if (direction >= 0 && direction < 8) {
        return Continuous(kDir[direction][0] * v, kDir[direction][1] * v, 0, false) ? 0 : -1;
    }
    if (direction == 8 || direction == 9) {
        return Continuous(0, 0, direction == 8 ? -v : v, true) ? 0 : -1;
    }
    return -1;
}

int CPtzMgr::StopOvPtz() {
    if (!Ready()) {
        return -1;
    }
    pugi::xml_document doc;
    pugi::xml_node body;
    return m_soap->Call(Action("Stop"),
                        "<tptz:Stop><tptz:ProfileToken>" + XmlEscape(m_profile) +
                            "</tptz:ProfileToken><tptz:PanTilt>true</tptz:PanTilt>"
                            "<tptz:Zoom>true</tptz:Zoom></tptz:Stop>",
                        doc, body)
               ? 0
               : -1;
}

const char* CPtzMgr::AuxiliaryCommandFor(int command) {
    switch (command) {
        case 2:
            return "tt:Iris|Close";
        case 3:
            return "tt:Iris|Open";
        case 5:
            return "tt:IRLamp|Off";
        case 6:
            return "tt:IRLamp|On";
        case 7:
            return "tt:Wiper|Off";
        case 8:
            return "tt:Wiper|On";
        case 12:
            return "tt:AutoFocus|On";
        case 13:
            return "tt:Focus|Reset";
        default:
            return nullptr;
    }
}

int CPtzMgr::SendPtzCmd(int command, int speed) {
    if (!Ready()) {
        return -1;
    }
    if (command == 4) {
        return Continuous(Velocity(speed), 0, 0, false) ? 0 : -1;
    }
    const char* aux = AuxiliaryCommandFor(command);
    if (aux == nullptr) {
        return -1;
    }
    pugi::xml_document doc;
    pugi::xml_node body;
    return m_soap->Call(Action("SendAuxiliaryCommand"),
                        "<tptz:SendAuxiliaryCommand><tptz:ProfileToken>" + XmlEscape(m_profile) +
                            "</tptz:ProfileToken><tptz:AuxiliaryData>" + aux +
                            "</tptz:AuxiliaryData></tptz:SendAuxiliaryCommand>",
                        doc, body)
               ? 0
               : -1;
}

std::string CPtzMgr::FindPresetToken(int preset) {
    pugi::xml_document doc;
    pugi::xml_node body;
    if (!m_soap->Call(Action("GetPresets"),
                      "<tptz:GetPresets><tptz:ProfileToken>" + XmlEscape(m_profile) +
                          "</tptz:ProfileToken></tptz:GetPresets>",
                      doc, body)) {
        return {};
    }
    const std::string name = std::to_string(preset);
    for (pugi::xml_node p = body.first_child(); p; p = p.next_sibling()) {
        if (LocalName(p) == "Preset" && Child(p, "Name").text().get() == name) {
            return p.attribute("token").value();
        }
    }
    return {};
}

int CPtzMgr::SetPreset(int preset) {
    if (!Ready() || preset < 1) {
        return -1;
    }
    const std::string token = FindPresetToken(preset);
    std::string req = "<tptz:SetPreset><tptz:ProfileToken>" + XmlEscape(m_profile) + "</tptz:ProfileToken>";
    if (token.empty()) {
        req += "<tptz:PresetName>" + std::to_string(preset) + "</tptz:PresetName>";
    } else {
        req += "<tptz:PresetToken>" + XmlEscape(token) + "</tptz:PresetToken>";
    }
    req += "</tptz:SetPreset>";
    pugi::xml_document doc;
    pugi::xml_node body;
    return m_soap->Call(Action("SetPreset"), req, doc, body) ? 0 : -1;
}

int CPtzMgr::GotoPreset(int preset) {
    if (!Ready() || preset < 1) {
        return -1;
    }
    const std::string token = FindPresetToken(preset);
    if (token.empty()) {
        return -1;
    }
    pugi::xml_document doc;
    pugi::xml_node body;
    return m_soap->Call(Action("GotoPreset"),
                        "<tptz:GotoPreset><tptz:ProfileToken>" + XmlEscape(m_profile) +
                            "</tptz:ProfileToken><tptz:PresetToken>" + XmlEscape(token) +
                            "</tptz:PresetToken></tptz:GotoPreset>",
                        doc, body)
               ? 0
               : -1;
}

int CPtzMgr::RemovePreset(int preset) {
    if (!Ready() || preset < 1) {
        return -1;
    }
    const std::string token = FindPresetToken(preset);
    if (token.empty()) {
        return -1;
    }
    pugi::xml_document doc;
    pugi::xml_node body;
    return m_soap->Call(Action("RemovePreset"),
                        "<tptz:RemovePreset><tptz:ProfileToken>" + XmlEscape(m_profile) +
                            "</tptz:ProfileToken><tptz:PresetToken>" + XmlEscape(token) +
                            "</tptz:PresetToken></tptz:RemovePreset>",
                        doc, body)
               ? 0
               : -1;
}
