// outbound_generator.cpp - packets and flow files for the export benchmark.

#include "outbound_generator.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "ftn/packet_format.h"
#include "import/bench_random.h"

namespace qv::bench {

namespace {

// Writes a made-up outbound for the export benchmark: packets of netmail and echomail, some
// attached files, and the flow files that list them. GenerateOutbound builds one packet at a time
// in memory from Header, the message headers and Text, writes it, and collects its flow line for
// the end. All random choices come from one generator seeded by the plan, so the same plan gives
// the same outbound; adding or moving a draw changes everything after it.
const char *const kWords[] = {"the",    "node",   "packet", "mail",  "echo",   "gateway",
                              "sysop",  "modem",  "fidonet", "zone", "net",    "point",
                              "tosser", "area",   "message", "reply", "quoted", "origin"};
// Text picks from these with Below(4), so that number has to follow the length of this list.
const char *const kAreas[] = {"FIDO.TEST", "LINUX.GER", "FIDONET.BBS", "COOKING"};

std::string Text(BenchRandom &rnd, size_t size, bool eightBit, bool echo) {
    std::string text;
    text.reserve(size + 128);
    if (echo) text += std::string("AREA:") + kAreas[rnd.Below(4)] + "\r";
    text += "\x01MSGID: 2:292/100 " + std::to_string(rnd.Next() & 0xFFFFFFF) + "\r";
    if (!echo) text += "To: reader" + std::to_string(rnd.Below(100)) + "@example.org\r\r";
    // `size` is a lower bound: text is added in whole lines, and an echomail's trailer comes on
    // top.
    while (text.size() < size) {
        size_t line = rnd.Between(20, 140);  // some lines are wrapped
        if (rnd.Chance(0.2)) text += " AB> ";
        size_t start = text.size();
        // Only whole words are added, so a line ends a little past its drawn length. Lines end in
        // a bare CR, as packet text has it.
        while (text.size() - start < line) {
            text += kWords[rnd.Below(std::size(kWords))];
            if (eightBit && rnd.Chance(0.05)) text += "\xE4\xF6\xFC";
            text += ' ';
        }
        text += '\r';
    }
    if (echo) text += "--- Bench\r * Origin: The bench (2:292/100)\rSEEN-BY: 292/854\r";
    return text;
}

std::string Header(uint16_t destNode) {
    PacketHeader h;
    h.origin = {2, 292, 100, 0};
    h.destination = {2, 292, destNode, 0};
    h.year = 2000;
    return EncodePacketHeader(h);
}

bool Write(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its result also
    // shows errors that appear only when the buffer is flushed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// Files are written below `root`, but the flow files name them under `listedQueue`, where the
// caller will copy them. That path is joined as it is, so it must end in a slash. The counts in
// `stats` are added to, not reset.
bool GenerateOutbound(const std::string &root, const std::string &listedQueue,
                      const OutboundPlan &plan, OutboundStats &stats, std::string &error) {
    namespace fs = std::filesystem;
    std::string out = root + "/out/", queue = root + "/queue/";
    fs::create_directories(out);
    fs::create_directories(queue);
    BenchRandom rnd(plan.seed);
    std::string ownFlow, routeFlow;
    long left = plan.messages;
    long index = 0;
    // A quarter goes into the gateway's own .OUT packet, the rest into
    // packets of its flow file and of the Route's.
    long direct = plan.messages / 4;
    while (left > 0) {
        bool own = index == 0 || rnd.Chance(0.5);
        uint16_t destNode = own ? 854 : 900;
        // With 20000 messages the first packet takes 5000. With fewer than four it takes none: the
        // packet is written empty, and the following ones carry all messages.
        long count = index == 0 ? direct : std::min(left, plan.messagesPerPacket);
        std::string packet = Header(destNode);
        for (long i = 0; i < count; i++) {
            bool echo = rnd.Chance(plan.echoShare);
            PackedMessageHeader m;
            m.origNet = m.destNet = 292;
            m.origNode = 100;
            m.destNode = destNode;
            m.date = "05 Jun 00  09:03:07";
            m.toName = echo ? "All" : "someone@example.org";
            m.fromName = "Bench Writer";
            m.subject = "Benchmark message " + std::to_string(stats.messages);
            packet += EncodePackedMessageHeader(m);
            packet += Text(rnd, rnd.LogUniform(plan.minSize, plan.maxSize),
                           rnd.Chance(plan.eightBitShare), echo);
            // A zero byte ends each message text, and two more after the last message end the
            // packet.
            packet += '\0';
            stats.messages++;
            (echo ? stats.echomail : stats.netmail)++;
        }
        packet += std::string(2, '\0');
        stats.bytes += static_cast<int64_t>(packet.size());
        stats.packets++;
        std::string path;
        if (index == 0) {
            // The name is net and node in hexadecimal: 0124 is 292 and 0356 is 854. The flow file
            // for node 900 is named 01240384 in the same way.
            path = out + "01240356.OUT";
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "%08lX.PKT", index);
            // The "^" before a name in a flow file asks for the file to be deleted once it is
            // sent.
            path = queue + name;
            (own ? ownFlow : routeFlow) += "^" + listedQueue + name + "\n";
        }
        if (!Write(path, packet)) {
            error = "cannot write " + path;
            return false;
        }
        left -= count;
        index++;
    }
    for (int f = 0; f < plan.routeFiles; f++) {
        std::string data(100 * 1024, '\0');
        for (char &c : data) c = static_cast<char>(rnd.Next());
        char name[32];
        // The hexadecimal number keeps names apart while the last digit goes round: file 11
        // becomes 0124000B.MO1.
        std::snprintf(name, sizeof name, "0124%04X.MO%d", f, f % 10);
        std::string path = queue + name;
        if (!Write(path, data)) {
            error = "cannot write " + path;
            return false;
        }
        routeFlow += "^" + listedQueue + name + "\n";
        stats.files++;
        stats.bytes += static_cast<int64_t>(data.size());
    }
    // Written last, when all names are collected. A small plan may leave one list empty, and its
    // file is then still created.
    if (!Write(out + "01240356.FLO", ownFlow) || !Write(out + "01240384.FLO", routeFlow)) {
        error = "cannot write the flow files";
        return false;
    }
    return true;
}

}  // namespace qv::bench
