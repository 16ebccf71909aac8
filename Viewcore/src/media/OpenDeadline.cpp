/*
 * Doubles the setting once per failure at the deadline, up to the cap: a 10000 ms setting after
 * two such failures gives 40000.
 */
#include "media/OpenDeadline.h"

#include <algorithm>
#include <cstdint>

int OpenDeadlineMs(int settingMs, int failedAtDeadline) {
    const int64_t cap = std::max(settingMs, kOpenDeadlineCapMs);
    int64_t ms = settingMs;
    for (int i = 0; i < failedAtDeadline && ms < cap; ++i) {
        ms *= 2;
    }
    return static_cast<int>(std::min(ms, cap));
}
