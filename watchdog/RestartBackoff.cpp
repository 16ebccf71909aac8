/*
 * Computes restart delays. A long run resets the count of quick deaths, quick deaths double the
 * delay up to a cap, and too many quick deaths in a row end the restarts.
 */
#include "watchdog/RestartBackoff.h"

#include <algorithm>

namespace ztx::watchdog {

std::optional<int> CRestartBackoff::OnDeath(long long ranMs) {
    if (ranMs >= static_cast<long long>(m_policy.stableSeconds) * 1000) {
        m_quick = 0;
        return m_policy.firstDelayMs;
    }
    if (++m_quick > m_policy.maxQuickRestarts) {
        return std::nullopt;
    }
    long long delay = m_policy.firstDelayMs;
    // With the defaults, quick deaths 1 to 5 give 2000, 4000, 8000, 16000 and 32000 ms, and a
    // sixth gives no value.
    for (int i = 1; i < m_quick && delay < m_policy.maxDelayMs; ++i) {
        delay *= 2;
    }
    return static_cast<int>(std::min<long long>(delay, m_policy.maxDelayMs));
}

}  // namespace ztx::watchdog
