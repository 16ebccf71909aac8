/*
 * Turns the program's numbered PTZ moves, commands and presets into ONVIF PTZ requests for one
 * profile. Init_Ptz must run first: until it has stored a SoapClient and a non-empty profile
 * token, every call returns -1 without sending anything. Request places each operation's arguments
 * after the profile token, and preset numbers are matched to camera tokens by a fresh GetPresets
 * on every preset call.
 */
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

// Clamps to 1..10 and scales to 0.1..1.0: speed 0 gives 0.1, 4 gives 0.4, 15 gives 1.0.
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
    // Null arguments have become empty texts; success needs a profile token and an http or https
    // address, and no request is sent here.
    return Ready() && HasScheme(m_soap->Address(), "http,https") ? 0 : -1;
}

bool CPtzMgr::Request(const char* op, const std::string& args, pugi::xml_document& doc,
                      pugi::xml_node& body) {
    const std::string tag = std::string("tptz:") + op;
    // args is inserted as it is, so callers escape any text they put into it; only the profile
    // token is escaped here.
    return m_soap->Call(Action(op),
                        "<" + tag + "><tptz:ProfileToken>" + XmlEscape(m_profile) + "</tptz:ProfileToken>" +
                            args + "</" + tag + ">",
                        doc, body);
}

bool CPtzMgr::Request(const char* op, const std::string& args) {
    pugi::xml_document doc;
    pugi::xml_node body;
    return Request(op, args, doc, body);
}

int CPtzMgr::PresetRequest(const char* op, int preset) {
    if (!Ready() || preset < 1) {
        return -1;
    }
    // Goto and remove need an existing preset: when none is named n, -1 comes back and op is never
    // sent.
    const std::string token = FindPresetToken(preset);
    if (token.empty()) {
        return -1;
    }
    return Request(op, "<tptz:PresetToken>" + XmlEscape(token) + "</tptz:PresetToken>") ? 0 : -1;
}

bool CPtzMgr::Continuous(float pan, float tilt, float zoom, bool withZoom) {
    std::string velocity = "<tptz:Velocity>";
    // Either Zoom or PanTilt is sent, never both, so a zoom move carries no pan or tilt values.
    if (withZoom) {
        velocity += "<tt:Zoom x=\"" + Num(zoom) + "\"/>";
    } else {
        velocity += "<tt:PanTilt x=\"" + Num(pan) + "\" y=\"" + Num(tilt) + "\"/>";
    }
    velocity += "</tptz:Velocity>";
    return Request("ContinuousMove", velocity);
}

int CPtzMgr::MoveOvPtz(int direction, int speed) {
    if (!Ready()) {
        return -1;
    }
    // Each row holds the (pan, tilt) signs of a direction. Example: direction 6 with speed 4 gives
    // v 0.4 and PanTilt x="-0.400" y="-0.400"; zoom out (8) sends -v and zoom in (9) +v.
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
    // Both flags true stops pan-tilt and zoom together.
    return Request("Stop", "<tptz:PanTilt>true</tptz:PanTilt><tptz:Zoom>true</tptz:Zoom>") ? 0 : -1;
}

// Returns literal texts that live for the whole run and hold no XML special characters, so
// SendPtzCmd inserts them unescaped.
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
    // Auto scan is a rightward pan at the given speed with no tilt.
    if (command == 4) {
        return Continuous(Velocity(speed), 0, 0, false) ? 0 : -1;
    }
    const char* aux = AuxiliaryCommandFor(command);
    if (aux == nullptr) {
        return -1;
    }
    return Request("SendAuxiliaryCommand",
                   std::string("<tptz:AuxiliaryData>") + aux + "</tptz:AuxiliaryData>")
               ? 0
               : -1;
}

std::string CPtzMgr::FindPresetToken(int preset) {
    pugi::xml_document doc;
    pugi::xml_node body;
    if (!Request("GetPresets", "", doc, body)) {
        return {};
    }
    const std::string name = std::to_string(preset);
    // Only direct children of the GetPresets reply named Preset are checked, and their Name must
    // equal the decimal number exactly, so "03" does not match preset 3. A failed request and no
    // match both give "".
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
    // With no preset named n, the name form asks the camera to create one; otherwise the existing
    // token is sent so that preset is overwritten. An empty lookup result from a failed GetPresets
    // also takes the name form.
    const std::string args = token.empty()
                                 ? "<tptz:PresetName>" + std::to_string(preset) + "</tptz:PresetName>"
                                 : "<tptz:PresetToken>" + XmlEscape(token) + "</tptz:PresetToken>";
    return Request("SetPreset", args) ? 0 : -1;
}

int CPtzMgr::GotoPreset(int preset) {
    return PresetRequest("GotoPreset", preset);
}

int CPtzMgr::RemovePreset(int preset) {
    return PresetRequest("RemovePreset", preset);
}
