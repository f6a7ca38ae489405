// host_port.cpp - host and port of a server setting.

#include "fetcher/host_port.h"

#include "common/text.h"

namespace qv {
namespace {

// The limit of five characters keeps the value at or below 99999, so the sum cannot overflow
// before the range test. Leading zeros count as characters: "00025" gives 25, "000025" is refused.
// `port` is written only on success.
bool ReadPort(std::string_view text, uint16_t &port) {
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (char c : text) {
        if (!IsAsciiDigit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

bool splithostport(std::string_view text, uint16_t defaultPort, std::string &host, uint16_t &port) {
    port = defaultPort;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        // A bracket found at index 1 means "[]", an empty address.
        if (close == std::string_view::npos || close == 1) return false;
        host = std::string(text.substr(1, close - 1));
        std::string_view rest = text.substr(close + 1);
        if (rest.empty()) return true;
        return rest[0] == ':' && ReadPort(rest.substr(1), port);
    }
    size_t colon = text.find(':');
    // A second colon marks a bare IPv6 address: "::1" stays whole with the default port, while
    // "mail:2525" is split. "mail:" fails, because ReadPort refuses an empty text.
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
        host = std::string(text);
        return !host.empty();
    }
    host = std::string(text.substr(0, colon));
    return !host.empty() && ReadPort(text.substr(colon + 1), port);
}

}  // namespace qv
