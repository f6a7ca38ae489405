// unique_names.h - the two generators of free file names.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class GatewayLog;

// The first name "<prefix><counter as 8 upper-case hex digits><suffix>"
// that does not exist, counting from 0; `counter` receives its number.
// False (name empty) only when all 2^32 names exist.
bool UniqueFileName(std::string_view prefix, std::string_view suffix, std::string &name,
                    uint32_t &counter);

// The first name "<dir><prefix><counter as 4 upper-case hex digits><suffix>"
// that does not exist, counting from `start` modulo 65536.  When all 65536
// names exist it prints "Error: no free file name for %s%sXXXX%s" through
// logprintf and returns false instead of searching on.
bool UniqueNumberedName(GatewayLog &log, std::string_view dir, std::string_view prefix,
                        std::string_view suffix, std::string &name, uint16_t &number,
                        uint16_t start = 0);

}  // namespace qv
