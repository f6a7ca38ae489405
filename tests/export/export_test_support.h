// export_test_support.h - a node in a temporary folder for the export's
// tests: its folders and settings, packets and stored messages made with
// the shared format code, one export run with its console output, and the
// SOUP reply messages it wrote (as REPLIES lists them).

#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "frame/config_reader.h"
#include "frame/gateway_run.h"
#include "lists/load_list_config.h"
#include "ftn/packet_format.h"
#include "support/test_support.h"

namespace qvtest {

struct PacketMessage {
    qv::FtnAddress origin{2, 292, 100, 0};
    qv::FtnAddress destination{2, 292, 854, 0};
    uint16_t attribute = qv::kAttrPrivate;
    std::string date = "05 Jun 00  09:03:07";
    std::string to = "UUCP";
    std::string from = "Ann Other";
    std::string subject = "Subject";
    std::string text;  // CR-ended lines; the NUL is added
};

// A Type 2+ packet (or plain Type 2) from `origin` to `destination`.
inline std::string MakePacket(const std::vector<PacketMessage> &messages,
                              qv::FtnAddress origin = {2, 292, 100, 0},
                              qv::FtnAddress destination = {2, 292, 854, 0},
                              bool type2Plus = true, bool terminator = true) {
    qv::PacketHeader h;
    h.origin = origin;
    h.destination = destination;
    h.year = 2000;
    if (!type2Plus) {
        h.capability = 0;
        h.capabilityCopy = 0;
    }
    std::string out = qv::EncodePacketHeader(h);
    for (const PacketMessage &m : messages) {
        qv::PackedMessageHeader p;
        p.origNode = m.origin.node;
        p.origNet = m.origin.net;
        p.destNode = m.destination.node;
        p.destNet = m.destination.net;
        p.attribute = m.attribute;
        p.date = m.date;
        p.toName = m.to;
        p.fromName = m.from;
        p.subject = m.subject;
        out += qv::EncodePackedMessageHeader(p);
        out += m.text;
        out += '\0';
    }
    if (terminator) out += std::string(2, '\0');
    return out;
}

// A stored netmail message (*.MSG): header, text, NUL.
inline std::string MakeStoredMessage(const PacketMessage &m, uint16_t attribute) {
    qv::StoredMessageHeader h;
    h.fromName = m.from;
    h.toName = m.to;
    h.subject = m.subject;
    h.date = m.date;
    h.origNet = m.origin.net;
    h.origNode = m.origin.node;
    h.destNet = m.destination.net;
    h.destNode = m.destination.node;
    h.attribute = attribute;
    return qv::EncodeStoredMessageHeader(h) + m.text + std::string(1, '\0');
}

struct ExportResult {
    std::string err;                // the console output
    std::vector<std::string> mail;  // messages of the files REPLIES lists, in order
    std::vector<std::string> news;
    std::string replies;            // REPLIES as written
};

class ExportNode {
  public:
    explicit ExportNode(const std::vector<std::string> &extra = {}) {
        for (const char *dir : {"in", "out", "net", "soup", "temp", "pkt", "files"})
            mkdir((tmp / dir).c_str(), 0755);
        lines = {"FidoAddr 2:292/854",
                 "AddrMap 2:292/854.1 joe@example.com Joe Sample",
                 "MailerType Binkley",
                 "InboundDir " + tmp / "in",
                 "OutboundDir " + tmp / "out",
                 "NetmailDir " + tmp / "net",
                 "SoupDir " + tmp / "soup",
                 "TempDir " + tmp / "temp"};
        lines.insert(lines.end(), extra.begin(), extra.end());
    }

    // One export run with the settings in `lines`.
    ExportResult Export(bool test = false, const std::string &packetDir = "",
                        bool verbose = false) {
        auto run = std::make_unique<qv::GatewayRun>();
        qv::ConfigReader reader{run->config, "/prog/", {}};
        qv::GatewayRun &r = *run;
        reader.loadList = [&r, test](const qv::ConfigLine &, std::string_view fileName) {
            return qv::LoadListConfig(r.lists, {"/prog/", test}, fileName);
        };
        long number = 0;
        testing::internal::CaptureStderr();
        for (const auto &line : lines) qv::ApplyConfigLine(reader, line, ++number, "test.cfg");
        for (uint16_t *limit : {&run->config.ExportMaxTo, &run->config.ExportMaxXPost})
            if (*limit == 0 || *limit > 1024) *limit = 1024;
        run->options.test = test;
        run->options.verbose = verbose;
        run->options.packetDir = packetDir;
        qv::ExportListHooks lists(run->lists, run->log);
        qv::ExportRun(*run, lists);
        ExportResult result;
        result.err = testing::internal::GetCapturedStderr();
        result.replies = FileExists(tmp / "soup/REPLIES") ? ReadFile(tmp / "soup/REPLIES") : "";
        size_t pos = 0;
        while (pos < result.replies.size()) {
            size_t end = result.replies.find('\n', pos);
            std::string line = result.replies.substr(pos, end - pos);
            pos = end == std::string::npos ? result.replies.size() : end + 1;
            std::string file = ReadFile(tmp / ("soup/" + line.substr(0, 8) + ".MSG"));
            auto &into = line.substr(9, 4) == "news" ? result.news : result.mail;
            for (size_t at = 0; at + 4 <= file.size();) {
                auto len = (uint32_t{static_cast<unsigned char>(file[at])} << 24) |
                           (uint32_t{static_cast<unsigned char>(file[at + 1])} << 16) |
                           (uint32_t{static_cast<unsigned char>(file[at + 2])} << 8) |
                           uint32_t{static_cast<unsigned char>(file[at + 3])};
                into.push_back(file.substr(at + 4, len));
                at += 4 + len;
            }
        }
        // The next run starts from an empty SOUP folder.
        return result;
    }
    void ClearSoup() {
        std::string cmd = "rm -f " + tmp / "soup/*";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }

    TempDir tmp;
    std::vector<std::string> lines;
};

// The header block of a message (up to its empty line) and its body.
inline std::string HeadOf(const std::string &message) {
    return message.substr(0, message.find("\n\n") + 1);
}
inline std::string BodyOf(const std::string &message) {
    size_t cut = message.find("\n\n");
    return cut == std::string::npos ? "" : message.substr(cut + 2);
}

}  // namespace qvtest
