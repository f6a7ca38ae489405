// unique_names.cpp - free file names for temporary, decoded and reply files.

#include "frame/unique_names.h"

#include <cstdio>

#include "common/files.h"
#include "frame/gateway_log.h"

namespace qv {

// Both generators build each candidate straight into the caller's `name`, ask NameTaken about it
// and stop at the first that is free. The number output is written only on success. On failure
// `name` is cleared, so the last candidate tried cannot be taken for a result.
bool UniqueFileName(std::string_view prefix, std::string_view suffix, std::string &name,
                    uint32_t &counter) {
    char digits[16];
    uint32_t n = 0;
    // The test follows the increment, so 0 is tried first and the loop ends when n wraps from
    // 0xFFFFFFFF to 0.
    do {
        std::snprintf(digits, sizeof digits, "%08lX", static_cast<unsigned long>(n));
        name.assign(prefix).append(digits).append(suffix);
        if (!NameTaken(name)) {
            counter = n;
            return true;
        }
    } while (++n != 0);
    name.clear();
    return false;
}

bool UniqueNumberedName(GatewayLog &log, std::string_view dir, std::string_view prefix,
                        std::string_view suffix, std::string &name, uint16_t &number,
                        uint16_t start) {
    char digits[8];
    for (uint32_t i = 0; i < 0x10000; i++) {
        // With start 0xFFFE the order is FFFE, FFFF, 0000. The counter i is 32 bits wide because a
        // 16-bit one could never reach 0x10000.
        auto n = static_cast<uint16_t>((start + i) & 0xFFFFu);
        std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(n));
        name.assign(dir).append(prefix).append(digits).append(suffix);
        if (!NameTaken(name)) {
            number = n;
            return true;
        }
    }
    name.clear();
    std::string pattern = std::string(dir) + std::string(prefix);
    logprintf(log, "Error: no free file name for %sXXXX%.*s\n", pattern.c_str(),
              static_cast<int>(suffix.size()), suffix.data());
    return false;
}

}  // namespace qv
