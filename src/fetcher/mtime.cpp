// mtime.cpp - millisecond clock from the system's monotonic clock.

#include "fetcher/mtime.h"

#include <time.h>

namespace qv {

uint32_t mtime() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

}  // namespace qv
