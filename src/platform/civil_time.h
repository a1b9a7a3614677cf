// Local wall-clock time as milliseconds since 1601-01-01 00:00, and back to calendar fields.
// Shared by the backends; the calendar is the proleptic Gregorian one.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace mokel::platform {

LocalTime local_time_from_ms(int64_t ms_since_1601);
int64_t ms_from_local_time(const LocalTime& t);
// The system's local time now, in ms since 1601.
int64_t real_local_time_ms();

}  // namespace mokel::platform
