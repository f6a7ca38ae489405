// soup_packet_generator.h - writes a SOUP packet as the fetcher leaves it
// after a few fetch runs: per run one message file of mail (area "Email",
// format "bn") and one per newsgroup (format "Bn"), each listed by a line
// in AREAS, every message a length-prefixed record.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "message_generator.h"

namespace qv::bench {

struct SoupPacketPlan {
    long messages = 20000;
    size_t minSize = 1024;  // message sizes are log-uniform between these
    size_t maxSize = 1 << 20;
    double newsShare = 0.7;  // the rest is mail
    double multipartShare = 0.02;
    int fetchRuns = 4;  // message files per area
    uint64_t seed = 1;
    std::vector<std::string> groups;
    std::vector<Correspondent> users;
};

struct SoupPacketStats {
    long messages = 0, mails = 0, articles = 0, multipart = 0;
    int files = 0;
    int64_t bytes = 0;  // every file of the packet, AREAS included
};

// Writes the packet into the existing folder `dir` (ending in "/").  False
// with `error` set when a file cannot be written.
bool GenerateSoupPacket(const std::string &dir, const SoupPacketPlan &plan, SoupPacketStats &stats,
                        std::string &error);

}  // namespace qv::bench
