#include "live/audio/EchoCanceller.h"

#include <spandsp.h>

namespace {
constexpr int kTaps = 64;
// Adaption, non-linear processing, clipping, suppressor and the transmit high-pass filter.
constexpr int kMode = ECHO_CAN_USE_ADAPTION | ECHO_CAN_USE_NLP | ECHO_CAN_USE_CLIP | ECHO_CAN_USE_SUPPRESSOR |
                      ECHO_CAN_USE_TX_HPF;
static_assert(kMode == 59);
}  // namespace

CEchoCanceller::CEchoCanceller() : m_pState(echo_can_init(kTaps, kMode)) {}

CEchoCanceller::~CEchoCanceller() {
    if (m_pState != nullptr) {
        echo_can_free(m_pState);
    }
}
