// Retention of the event and alarm logs ("deleteoplog", "deletealarmlog"): which rows the
// housekeeping thread purges. Pure; called on the housekeeping thread.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace live::hk {

// Days kept for a retention choice: 0 keeps every row (no value); 1 to 5 keep 3, 7, 15, 30 or
// 60 days; any other positive value keeps that many days. A negative value keeps every row.
std::optional<int> RetentionDays(int choice);

// The "yyyy-mm-dd" cut-off for DbPurgeLog: rows dated before it go, rows of that day stay.
// No value when the choice keeps every row.
std::optional<std::string> PurgeBeforeDate(int choice, std::time_t now);

}  // namespace live::hk
