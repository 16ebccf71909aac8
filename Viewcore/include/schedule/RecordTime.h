#pragma once

#include <cstdint>

// One weekly schedule entry as the main program hands it over (44 bytes).
struct _record_time_t {
    int32_t week[7];  // enable flag per day, index 0 = Sunday; non-zero = applies that day
    int32_t start_hour;
    int32_t start_min;
    int32_t end_hour;  // 24 allowed
    int32_t end_min;
};
static_assert(sizeof(_record_time_t) == 44, "_record_time_t is eleven 32-bit integers");
