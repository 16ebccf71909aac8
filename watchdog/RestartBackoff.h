// When the watchdog restarts a program that ended unexpectedly: at once the first time, then
// with doubling delays while it keeps dying soon after each start, and not at all once it has
// died quickly too often in a row. Pure; one thread.
#pragma once

#include <optional>

namespace ztx::watchdog {

struct BackoffPolicy {
    int firstDelayMs = 2000;  // before the first restart after a run that looked healthy
    int maxDelayMs = 60000;
    int stableSeconds = 300;   // a run at least this long resets the count
    int maxQuickRestarts = 5;  // restarts allowed while the program keeps dying quickly
};

class CRestartBackoff {
public:
    explicit CRestartBackoff(const BackoffPolicy& policy) : m_policy(policy) {}
    // The program ended unexpectedly after running ranMs. The delay before restarting it, or no
    // value when the watchdog should give up.
    std::optional<int> OnDeath(long long ranMs);
    int QuickDeaths() const { return m_quick; }

private:
    BackoffPolicy m_policy;
    int m_quick = 0;
};

}  // namespace ztx::watchdog
