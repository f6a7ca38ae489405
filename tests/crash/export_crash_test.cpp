// export_crash_test.cpp - quorvale export killed at random instants and run
// again: every message of the outbound (netmail and echomail in the
// gateway's packet, packets and a file queued in a Route's flow file) is
// in a reply file that REPLIES lists, or still in the outbound.  A message
// announced just before the kill whose source was not yet removed leaves
// again with the next run: such duplicates are reported, not failures.
// Both with one reply file per message and one per kind.

#include <gtest/gtest.h>

#include <filesystem>

#include "crash/crash_support.h"
#include "ftn/packet_format.h"
#include "support/message_tokens.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string Packet(const std::vector<std::string> &texts, uint16_t destNode) {
    qv::PacketHeader h;
    h.origin = {2, 292, 100, 0};
    h.destination = {2, 292, destNode, 0};
    std::string out = qv::EncodePacketHeader(h);
    for (const std::string &text : texts) {
        qv::PackedMessageHeader m;
        m.origNet = m.destNet = 292;
        m.origNode = 100;
        m.destNode = destNode;
        m.date = "05 Jun 00  09:03:07";
        m.toName = "someone@example.org";
        m.fromName = "Ann Other";
        m.subject = "Crash";
        out += qv::EncodePackedMessageHeader(m) + text + std::string(1, '\0');
    }
    return out + std::string(2, '\0');
}

// Counts the messages of every reply file REPLIES lists that carry each
// token (a file's name stands more than once in the message that sends it).
void CountReplies(const std::string &soup, std::map<std::string, int> &counts) {
    if (!qvtest::FileExists(soup + "REPLIES")) return;
    std::string replies = qvtest::ReadFile(soup + "REPLIES");
    size_t pos = 0;
    while (pos < replies.size()) {
        size_t end = replies.find('\n', pos);
        std::string name = replies.substr(pos, 8) + ".MSG";
        pos = end == std::string::npos ? replies.size() : end + 1;
        if (!qvtest::FileExists(soup + name)) continue;
        std::string file = qvtest::ReadFile(soup + name);
        for (size_t at = 0; at + 4 <= file.size();) {
            size_t length = (size_t{static_cast<unsigned char>(file[at])} << 24) |
                            (size_t{static_cast<unsigned char>(file[at + 1])} << 16) |
                            (size_t{static_cast<unsigned char>(file[at + 2])} << 8) |
                            size_t{static_cast<unsigned char>(file[at + 3])};
            std::map<std::string, int> inMessage;
            qvtest::CountTokens(std::string_view(file).substr(at + 4, length), inMessage);
            for (const auto &[token, n] : inMessage) counts[token]++;
            at += 4 + length;
        }
    }
}

void RunCase(const std::string &name, bool separate) {
    qvtest::TempDir dir;
    const std::string out = dir / "out/", files = dir / "files/", soup = dir / "soup/";
    qvtest::WriteFile(dir / "q.cfg", "FidoAddr 2:292/854\nAddrMap 2:292/854.1 joe@example.com Joe\n"
                                     "MailerType Binkley\nInboundDir " + dir / "in/" +
                                         "\nOutboundDir " + out + "\nSoupDir " + soup +
                                         "\nTempDir " + dir / "tmp/" +
                                         "\nRoute 2:292/900 gate@bridge.example\nSeparateMSG " +
                                         (separate ? "Yes" : "No") + "\n");
    qvcrash::CrashCase c;
    c.name = name;
    c.prepare = [&] {
        for (const std::string &d : {out, files, soup, dir / "tmp/", dir / "in/"}) {
            fs::remove_all(d);
            fs::create_directories(d);
        }
        std::set<std::string> tokens;
        int n = 0;
        auto text = [&](bool echo) {
            std::string token = qvtest::Token(name, n++);
            tokens.insert(token);
            std::string body(200 + (n * 389) % 3000, 'x');
            return std::string(echo ? "AREA:FIDO.TEST\r" : "") + "Token " + token + "\r" + body + "\r";
        };
        std::vector<std::string> own;
        for (int i = 0; i < 60; i++) own.push_back(text(i % 3 == 0));
        qvtest::WriteFile(out + "01240356.OUT", Packet(own, 854));
        std::string flow;
        for (int p = 0; p < 8; p++) {
            std::vector<std::string> routed;
            for (int i = 0; i < 10; i++) routed.push_back(text(false));
            std::string path = files + "0000000" + std::to_string(p) + ".PKT";
            qvtest::WriteFile(path, Packet(routed, 900));
            flow += "^" + path + "\n";
        }
        // A file leaves by its generated message, which names it.
        std::string token = qvtest::Token(name, n++);
        tokens.insert(token);
        qvtest::WriteFile(files + token + ".TXT", "attached file\n");
        flow += "^" + files + token + ".TXT\n";
        qvtest::WriteFile(out + "01240384.FLO", flow);
        return tokens;
    };
    c.command = {qvtest::QuorvalePath(), "export", "/config=" + dir / "q.cfg"};
    c.cwd = dir.path();
    c.count = [&] {
        std::map<std::string, int> counts;
        CountReplies(soup, counts);
        if (qvtest::FileExists(out + "01240356.OUT"))
            qvtest::CountTokens(qvtest::ReadFile(out + "01240356.OUT"), counts);
        for (const auto &e : fs::directory_iterator(files)) {
            std::string file = e.path().filename().string();
            if (file.ends_with(".PKT"))
                qvtest::CountTokens(qvtest::ReadFile(e.path().string()), counts);
            else
                qvtest::CountTokens(file, counts);
        }
        return counts;
    };
    qvcrash::CrashReport report = qvcrash::RunCrashTrials(c, qvcrash::CrashKills(4), 4321);
    std::string summary = report.Summary(c.name);
    std::printf("%s", summary.c_str());
    EXPECT_EQ(0u, report.Lost()) << summary;
    for (const auto &t : report.trials) EXPECT_EQ(0, t.rerunExitCode) << summary;
    // Nothing of ours is left behind: no busy flag, no temporary file.
    EXPECT_FALSE(qvtest::FileExists(out + "01240356.bsy"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp/"));
}

TEST(CrashTest, ExportOneReplyFilePerMessage) { RunCase("export-separate", true); }

TEST(CrashTest, ExportOneReplyFilePerKind) { RunCase("export-per-kind", false); }

}  // namespace
