// The compile rows of the timing commands: `wait` with and without its seconds.
#pragma once

namespace mokel {

void add_timing_rows();

}  // namespace mokel
