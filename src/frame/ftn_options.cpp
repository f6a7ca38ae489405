// ftn_options.cpp - the Fidonet modules' options from the gateway's settings.

#include "frame/ftn_options.h"

#include "frame/product_name.h"

namespace qv {

PacketWriterOptions GatewayPacketOptions(const GatewayConfig &config) {
    PacketWriterOptions options;
    options.gateway = config.FidoAddr;
    // With an empty AddrMap table, front() would be undefined, so the uplink keeps its default
    // value.
    if (!config.AddrMap.empty()) options.uplink = config.AddrMap.front().fido;
    options.password = config.PacketPwd;
    options.product = GatewayProductName();
    return options;
}

FidoIdOptions GatewayIdOptions(const GatewayConfig &config) {
    FidoIdOptions options;
    // Pass the long-lived configuration here, not a temporary, since the options keep referring to
    // its table after the return.
    options.domains = config.FidoDomain;
    options.gateway = config.FidoAddr;
    options.strict = config.StrictFidoMsgID;
    return options;
}

}  // namespace qv
