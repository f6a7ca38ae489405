// import_run.h - the node of the import's program tests: its folders, a
// configuration to which a test adds lines, the run, and the packets it
// wrote read back message by message.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ftn/packet_format.h"
#include "support/test_support.h"

namespace qvtest {

namespace fs = std::filesystem;

// Builds a scratch node under dir_, runs the import program on it and parses the resulting
// packets. SetUp must run first, since Import writes config_ plus the test's own lines to disk.
// The test fills the SOUP folder before calling Import, then reads the inbound folder through
// Packets or Messages.
struct Packed {
    std::string packet, to, from, subject, text;
    uint16_t attribute = 0;
};

// The count is in bytes and covers only the message: "abc\n" gives "#! rnews 4\nabc\n".
inline std::string Rnews(const std::string &message) {
    return "#! rnews " + std::to_string(message.size()) + "\n" + message;
}

class ImportRun : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *d : {"in", "soup", "net", "tmp"}) fs::create_directory(dir_ / d);
        // Ends in a newline, so that the lines a test adds start on a line of their own.
        config_ =
            "FidoAddr 2:292/1\nAddrMap 2:292/100 uucp@example.net Sysop\n"
            "MailerType ArcMail\nInboundDir " +
            dir_ / "in/" + "\nNetmailDir " + dir_ / "net/" + "\nSoupDir " + dir_ / "soup/" +
            "\nTempDir " + dir_ / "tmp/" + "\n";
    }
    std::string Soup(const std::string &name) { return dir_ / ("soup/" + name); }
    qvtest::RunResult Import(const std::string &extra = "",
                             const std::vector<std::string> &options = {}) {
        // Written anew on each call from config_, so the extra lines of one run don't carry over
        // to the next.
        qvtest::WriteFile(dir_ / "quorvale.cfg", config_ + extra);
        std::vector<std::string> args = {"import", "/config=" + (dir_ / "quorvale.cfg")};
        args.insert(args.end(), options.begin(), options.end());
        return qvtest::RunProgram(qvtest::QuorvalePath(), args, dir_.path());
    }
    std::vector<std::string> Packets() {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_ / "in"))
            names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order; sorting lets tests index the messages and
        // compare name lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<Packed> Messages() {
        std::vector<Packed> out;
        for (const auto &name : Packets()) {
            if (name == "00000000.PKT" && skipFirst_) continue;
            if (!name.ends_with(".PKT")) continue;  // decoded files lie beside the packets
            FILE *f = std::fopen((dir_ / ("in/" + name)).c_str(), "rb");
            qv::PacketHeader header;
            EXPECT_TRUE(qv::ReadPacketHeader(f, header));
            qv::PackedMessageHeader m;
            // The zero word that ends a packet is not type 2 and stops the loop.
            while (qv::ReadPackedMessageHeader(f, m) && m.type == 2) {
                Packed p{name, m.toName, m.fromName, m.subject, "", m.attribute};
                // Reading the text also moves the file on to the next message's header.
                qv::ReadField(f, p.text, 1 << 24);
                out.push_back(p);
            }
            std::fclose(f);
        }
        return out;
    }
    qvtest::TempDir dir_;
    std::string config_;
    bool skipFirst_ = false;
};

inline const std::string kImportMail =
    "From: Ann Other <ann@example.org>\nTo: Sysop <uucp@example.net>\nSubject: Hello\n"
    "Date: Mon, 05 Jun 2000 09:03:07 +0200\n\nHello there\n";

}  // namespace qvtest
