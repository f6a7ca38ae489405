// ftn_options.h - the few settings that the Fidonet format modules need,
// taken from GatewayConfig: the packet writer's options and the identifier
// mapping's options.  The Fidonet modules never see GatewayConfig itself.

#pragma once

#include "frame/gateway_config.h"
#include "ftn/msg_id.h"
#include "ftn/packet_writer.h"

namespace qv {

// FidoAddr to the uplink (the first AddrMap entry's address), PacketPwd,
// and the gateway's product name.
PacketWriterOptions GatewayPacketOptions(const GatewayConfig &config);

// FidoDomain, FidoAddr and StrictFidoMsgID.  The options refer to the
// table in `config`, which must outlive them.
FidoIdOptions GatewayIdOptions(const GatewayConfig &config);

}  // namespace qv
