// mtime.h - the fetcher's millisecond clock for transfer rates.  Monotonic;
// wraps after 49 days, so only differences of two readings mean anything.

#pragma once

#include <cstdint>

namespace qv {

uint32_t mtime();

}  // namespace qv
