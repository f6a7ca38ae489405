// outbound_generator.h - a generated Binkley-style outbound for the export
// benchmark: netmails and echomails of log-uniform sizes in packets, the
// gateway's own packet (.OUT), packets listed in the gateway's flow file
// and in a Route's flow file, and a few files queued for the Route.

#pragma once

#include <cstdint>
#include <string>

namespace qv::bench {

struct OutboundPlan {
    long messages = 20000;
    size_t minSize = 1024;
    size_t maxSize = 1 << 20;
    long messagesPerPacket = 200;
    double echoShare = 0.35;
    double eightBitShare = 0.1;  // texts with Latin-1 letters (quoted-printable)
    int routeFiles = 20;         // files of 100 KB queued for the Route
    uint64_t seed = 1;
};

struct OutboundStats {
    long messages = 0, netmail = 0, echomail = 0, packets = 0, files = 0;
    int64_t bytes = 0;
};

// Writes the outbound into `root`: root/out (OutboundDir) and root/queue
// (the packets and files the flow files list).  The flow files name them
// in `listedQueue` (ending in "/"), where the copy that is exported lies.
bool GenerateOutbound(const std::string &root, const std::string &listedQueue,
                      const OutboundPlan &plan, OutboundStats &stats, std::string &error);

}  // namespace qv::bench
