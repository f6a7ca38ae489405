// host_port.h - a server setting split into host and port: "host",
// "host:port", "[IPv6-address]:port" or "[IPv6-address]"; a bare IPv6
// address (more than one colon, no brackets) is a host without port.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// False when the port is not a number from 1 to 65535 or a bracket is not
// closed; without a port `defaultPort` is used.
bool splithostport(std::string_view text, uint16_t defaultPort, std::string &host, uint16_t &port);

}  // namespace qv
