// The line echo canceller state (spandsp) that each sound device holds. It is not run on the
// microphone: the Debian build of spandsp prints two debug lines to stdout for every sample it
// processes, 16000 lines a second. Made and freed with its device.
#pragma once

#include <cstdint>

struct echo_can_state_s;

class CEchoCanceller {
public:
    CEchoCanceller();
    virtual ~CEchoCanceller();
    CEchoCanceller(const CEchoCanceller&) = delete;
    CEchoCanceller& operator=(const CEchoCanceller&) = delete;

    bool IsValid() const { return m_pState != nullptr; }

private:
    echo_can_state_s* m_pState = nullptr;
};
