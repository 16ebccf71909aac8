// Keeps the screen from blanking while the Live page monitors cameras: a screen-saver inhibit
// on the session bus (org.freedesktop.ScreenSaver Inhibit/UnInhibit) where a bus and the service
// are there, otherwise nothing. GUI thread only.
#pragma once

#include <QString>
#include <cstdint>

namespace live {

class CKeepAwake {
public:
    CKeepAwake() = default;
    ~CKeepAwake();  // lets the screen saver run again
    CKeepAwake(const CKeepAwake&) = delete;
    CKeepAwake& operator=(const CKeepAwake&) = delete;

    // Takes the inhibit when it is not held yet (the page's timer calls it again, as the
    // service may come up later). True while held. Waits at most kCallTimeoutMs for the bus.
    bool Refresh();
    void Release();
    bool IsHeld() const { return m_bHeld; }

    static constexpr int kCallTimeoutMs = 500;

private:
    bool m_bHeld = false;
    std::uint32_t m_nCookie = 0;
};

}  // namespace live
