#pragma once
#include "onvif/SoapClient.h"

#include <memory>
#include <string>

// PTZ service of one camera profile. Every call returns 0 on success and -1 on failure.
class CPtzMgr {
public:
    CPtzMgr() = default;

    int Init_Ptz(const char* address, const char* user, const char* password, const char* profileToken);

    // Directions: 0 up, 1 down, 2 left, 3 right, 4 up-left, 5 up-right, 6 down-left, 7 down-right,
    // 8 zoom out, 9 zoom in. speed 1-10 becomes a velocity of speed/10.
    int MoveOvPtz(int direction, int speed);
    int StopOvPtz();

    // Commands: 2 iris close, 3 iris open, 4 auto scan (a continuous pan until StopOvPtz),
    // 5/6 light off/on, 7/8 wiper off/on, 12 auto focus, 13 focus reset. All but 4 go out as
    // auxiliary commands (see AuxiliaryCommandFor).
    int SendPtzCmd(int command, int speed);

    // Preset n (from 1) is the camera preset named n; one is created on the first SetPreset.
    int SetPreset(int preset);
    int GotoPreset(int preset);
    int RemovePreset(int preset);

    // The auxiliary command text of a SendPtzCmd command, or nullptr.
    static const char* AuxiliaryCommandFor(int command);

private:
    bool Ready() const { return m_soap != nullptr && !m_profile.empty(); }
    // Sends <tptz:op> with this profile's token followed by args; body receives the reply.
    bool Request(const char* op, const std::string& args, pugi::xml_document& doc, pugi::xml_node& body);
    bool Request(const char* op, const std::string& args);
    // GotoPreset and RemovePreset: the camera's token of preset n.
    int PresetRequest(const char* op, int preset);
    bool Continuous(float pan, float tilt, float zoom, bool withZoom);
    std::string FindPresetToken(int preset);

    std::unique_ptr<onvif::SoapClient> m_soap;
    std::string m_profile;
};
