/*
 * Turns a retention choice into days kept, then into a local-time "yyyy-mm-dd" cut-off; a choice
 * that keeps every row gives no value at either step.
 */
#include "live/housekeeping/LogRetention.h"

#include <cstdio>

namespace live::hk {

std::optional<int> RetentionDays(int choice) {
    static constexpr int kChoices[] = {3, 7, 15, 30, 60};
    if (choice <= 0) {
        return std::nullopt;  // a negative count would put the cut-off in the future
    }
    if (choice <= 5) {
        return kChoices[choice - 1];
    }
    return choice;
}

std::optional<std::string> PurgeBeforeDate(int choice, std::time_t now) {
    const auto days = RetentionDays(choice);
    if (!days) {
        return std::nullopt;
    }
    // Example: choice 2 keeps 7 days, so the cut-off is now minus 604800 seconds.
    const std::time_t cut = now - static_cast<std::time_t>(*days) * 86400;
    std::tm t{};
    localtime_r(&cut, &t);
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return std::string(text);
}

}  // namespace live::hk
