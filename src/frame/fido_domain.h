// fido_domain.h - the Fidonet domains of the gateway: which Internet
// domain stands for a Fidonet zone (the FidoDomain table, else the built-in
// default), and whether an Internet host lies in a Fidonet domain, that
// is, encodes a Fidonet address in its "p.f.n.z." labels.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/gateway_config.h"

namespace qv {

// The domain text of the first FidoDomain entry whose zone range covers
// `zone`, else the built-in default Fidonet domain marked with "#".  A text
// beginning with "#" means the domain form of a Fidonet address under the
// rest of the text; any other text is an Internet host used unchanged.
std::string FidoDomainForZone(const GatewayConfig &config, uint16_t zone);

// The Fidonet domain test on the text after an at sign: true when `host`
// ends, without regard to case, in "." followed by the built-in default
// Fidonet domain or by the text of a FidoDomain entry written with a
// leading "#" (the "#" not counted).
bool IsFidonetDomainHost(const GatewayConfig &config, std::string_view host);

}  // namespace qv
