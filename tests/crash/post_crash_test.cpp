// post_crash_test.cpp - kerlo posting mail (to aiosmtpd) and news (to INN),
// killed at random instants and run again: every reply is on the server
// or still queued in a reply file that REPLIES lists.  A message whose
// acceptance by the server and its note in the reply file's journal fall
// on either side of the kill is posted twice: such duplicates are
// reported, not failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crash/crash_support.h"
#include "support/inn_server.h"
#include "support/smtp_server.h"
#include "support/test_support.h"

namespace {

// 3 files of 60 messages make 180 tokens per trial.
constexpr int kFiles = 3;
constexpr int kPerFile = 60;

// Lays out REPLIES with kFiles reply files of kPerFile messages each, every
// message made by `make` from its token; returns the tokens.
std::set<std::string> LayOutReplies(const std::string &soup, const char *kind, const char *tag,
                                    std::string (*make)(const std::string &token, int n)) {
    // Clearing the folder drops whatever the last trial left queued, which would otherwise be
    // counted again.
    std::filesystem::remove_all(soup);
    std::filesystem::create_directory(soup);
    std::set<std::string> tokens;
    std::string replies;
    // Runs on across the files, so the second file starts at token 60 and no token repeats within
    // a trial.
    int n = 0;
    for (int f = 0; f < kFiles; ++f) {
        std::vector<std::string> messages;
        for (int m = 0; m < kPerFile; ++m, ++n) {
            std::string token = qvtest::Token(tag, n);
            messages.push_back(make(token, n));
            tokens.insert(token);
        }
        char prefix[16];
        // The first letter of `kind` picks the name: "mail" with f = 2 gives MAIL0002, and a kind
        // starting with another letter gives NEWS0002.
        std::snprintf(prefix, sizeof prefix, "%s%04X", kind[0] == 'm' ? "MAIL" : "NEWS", f);
        qvtest::WriteFile(soup + prefix + ".MSG", qvtest::SoupBinaryRecords(messages));
        replies += std::string(prefix) + "\t" + kind + (kind[0] == 'm' ? "\tbn\n" : "\tBn\n");
    }
    qvtest::WriteFile(soup + "REPLIES", replies);
    return tokens;
}

// The token stands in the body only, not in the subject. Recipients cycle through rcpt0 to rcpt6,
// and sizes vary with n: n = 30 gives 200 + 3930 % 3000 = 1130 filler bytes, so kills meet
// messages of different lengths.
std::string MailOf(const std::string &token, int n) {
    return "From: sender@example.org\nTo: rcpt" + std::to_string(n % 7) +
           "@example.org\nBcc: hidden@example.org\nSubject: reply\n\n" + token + "\n" +
           std::string(200 + (n * 131) % 3000, 'm') + "\n";
}

// The token has to be in the body, because NntpPost counts only the bodies of the articles it
// reads back.
std::string ArticleOf(const std::string &token, int n) {
    return "From: poster@example.org\nNewsgroups: test.crash\nSubject: reply " +
           std::to_string(n) + "\n\n" + token + "\n" + std::string(200 + (n * 131) % 3000, 'n') +
           "\n";
}

// Fails on a lost token or a rerun that didn't exit with 0, trial 0 included. Duplicates show only
// in the summary, which is printed even when the test passes.
void Report(const qvcrash::CrashCase &c, const qvcrash::CrashReport &report) {
    std::string summary = report.Summary(c.name);
    std::printf("%s", summary.c_str());
    EXPECT_EQ(0u, report.Lost()) << summary;
    for (const auto &t : report.trials) EXPECT_EQ(0, t.rerunExitCode) << summary;
}

TEST(CrashTest, SmtpPost) {
    qvtest::SmtpServer server;
    ASSERT_EQ("", server.Error());
    qvtest::TempDir dir;
    const std::string soup = dir.path() + "soup/";
    qvtest::WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nHOSTNAME node.example.net\n" +
                                             "SMTPHOST 127.0.0.1:" + std::to_string(server.Port()) +
                                             "\n");
    // The case's functions capture the locals by reference, so the server, the folder and the
    // paths must outlive RunCrashTrials.
    qvcrash::CrashCase c;
    c.name = "SMTP post";
    c.prepare = [&] {
        // The same 180 tokens are used in every trial, so mails kept from the last one would look
        // like duplicates.
        server.Clear();
        return LayOutReplies(soup, "mail", "smtp", MailOf);
    };
    c.command = {qvtest::KerloPath(), "email", "post", "/config=" + dir.path() + "kerlo.cfg"};
    c.cwd = dir.path();
    // Adds what is still queued to what the server accepted; a mail in both places counts 2.
    c.count = [&] {
        std::map<std::string, int> counts;
        qvtest::CountListedReplyTokens(soup, counts);
        for (const auto &m : server.Mails()) qvtest::CountTokens(m.data, counts);
        return counts;
    };
    Report(c, qvcrash::RunCrashTrials(c, qvcrash::CrashKills(3), 4321));
}

TEST(CrashTest, NntpPost) {
    qvtest::InnServer server({"test.crash"});
    ASSERT_EQ("", server.Error());
    qvtest::TempDir dir;
    const std::string soup = dir.path() + "soup/";
    qvtest::WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nNNTPHOST 127.0.0.1:" +
                                             std::to_string(server.Port()) + "\n");
    // Each trial's articles carry tokens of their own; the server keeps
    // every trial's articles, so only those after the last one are read.
    long seen = 0;
    // Numbers the prepare() calls, giving the tags nntp0x, nntp1x and so on.
    int trial = 0;
    qvcrash::CrashCase c;
    c.name = "NNTP post";
    c.prepare = [&] {
        std::string range = server.GroupRange("test.crash");
        // Takes the number after the last space: a range ending in " 180" sets seen to 180, and
        // count() then reads from article 181. Without a space, npos + 1 wraps to 0 and the whole
        // text is read. This must happen before the trial posts anything.
        seen = range.empty() ? 0 : std::stol(range.substr(range.rfind(' ') + 1));
        std::string tag = "nntp" + std::to_string(trial++) + "x";
        return LayOutReplies(soup, "news", tag.c_str(), ArticleOf);
    };
    c.command = {qvtest::KerloPath(), "news", "post", "/config=" + dir.path() + "kerlo.cfg"};
    c.cwd = dir.path();
    c.count = [&] {
        std::map<std::string, int> counts;
        qvtest::CountListedReplyTokens(soup, counts);
        for (const auto &a : server.Articles("test.crash", seen + 1))
            qvtest::CountTokens(qvtest::BodyOf(a), counts);
        return counts;
    };
    Report(c, qvcrash::RunCrashTrials(c, qvcrash::CrashKills(3), 5678));
}

// The articles are posted once, ahead of all trials; each trial resets only the client's side, the
// soup folder and the newsrc.
TEST(CrashTest, NntpFetch) {
    const std::vector<std::string> groups = {"test.a", "test.b", "test.c"};
    qvtest::InnServer server(groups);
    ASSERT_EQ("", server.Error());
    std::set<std::string> posted;
    std::vector<std::string> articles;
    for (int n = 0; n < 240; ++n) {
        std::string token = qvtest::Token("fetch", n);
        // Deals the articles out in turn, 80 to each group; n = 4 goes to test.b.
        const std::string &group = groups[static_cast<size_t>(n) % groups.size()];
        articles.push_back("From: p@example.org\nNewsgroups: " + group + "\nSubject: s\n\n" +
                           token + "\n" + std::string(300 + (n * 211) % 5000, 'f') + "\n");
        posted.insert(token);
    }
    ASSERT_TRUE(server.Post(articles));
    qvtest::TempDir dir;
    const std::string soup = dir.path() + "soup/";
    qvtest::WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup + "\nNNTPHOST 127.0.0.1:" +
                                             std::to_string(server.Port()) + "\nNEWSGROUPS " +
                                             dir.path() + "newsrc\n");
    qvcrash::CrashCase c;
    c.name = "NNTP fetch";
    c.prepare = [&] {
        std::filesystem::remove_all(soup);
        std::filesystem::create_directory(soup);
        // Starts every trial from the same newsrc, whatever the earlier runs did to it. Both forms
        // of an entry occur, with a range and without one.
        qvtest::WriteFile(dir / "newsrc", "test.a: 0-0\ntest.b\ntest.c: 0-0\n");
        return posted;
    };
    c.command = {qvtest::KerloPath(), "news", "fetch", "/config=" + dir.path() + "kerlo.cfg"};
    c.cwd = dir.path();
    // The server is left out on purpose: it holds the articles from the start, so finding one
    // there proves nothing. An article the rerun didn't bring into a listed message file is
    // therefore lost.
    c.count = [&] {
        std::map<std::string, int> counts;
        qvtest::CountListedSoupTokens(soup, counts);
        return counts;
    };
    Report(c, qvcrash::RunCrashTrials(c, qvcrash::CrashKills(3), 8765));
}

}  // namespace
