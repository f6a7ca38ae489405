// kerlo_pop3_faults_test.cpp - kerlo against a small scripted POP3 server
// that misbehaves: a connection dropped in the middle of a RETR, a server
// that stops answering, a refused DELE, malformed STAT and LIST answers, an
// AREAS that cannot be written.  In every case no message is lost: every
// message marked for deletion is in a message file listed in AREAS by the
// time QUIT arrives, and nothing else is marked.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fetcher/socket.h"
#include "support/test_support.h"

namespace {

using qvtest::ReadFile;
using qvtest::RunResult;
using qvtest::TempDir;
using qvtest::WriteFile;

// A message on the wire: CR LF line ends, dot-stuffed.
std::string Wire(const std::string &text) {
    // Starting as if after a line end gives a dot in first place its extra dot too. The text
    // "a\n.b\n" becomes "a\r\n..b\r\n". Input is expected with bare LF line ends, since a CR is
    // added before each LF whatever stands there already.
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == '.') out += '.';
        if (c == '\n') out += '\r';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

// Unpacks the length-prefixed records of a message file so that they can be compared with the
// mails as first written. An empty string gives no records, which is also what a snapshot holds if
// QUIT never came.
std::vector<std::string> Records(const std::string &bytes) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos + 4 <= bytes.size()) {
        // Each byte goes through unsigned char so that values from 0x80 up stay positive, then
        // into size_t so that the shift by 24 has room.
        size_t len = (size_t{static_cast<unsigned char>(bytes[pos])} << 24) |
                     (size_t{static_cast<unsigned char>(bytes[pos + 1])} << 16) |
                     (size_t{static_cast<unsigned char>(bytes[pos + 2])} << 8) |
                     size_t{static_cast<unsigned char>(bytes[pos + 3])};
        pos += 4;
        out.push_back(bytes.substr(pos, len));
        pos += len;
    }
    // Fails both for leftover bytes too few to form a length and for a last record shorter than
    // its length says, which is how a half-stored message would show up.
    EXPECT_EQ(pos, bytes.size()) << "the file ends inside a record";
    return out;
}

// DropInRetr and StallInRetr both send half a message. The first then ends the session, while the
// second stays and keeps reading commands. DeleRefused answers one DELE with an error. Each
// applies to the message numbered faultMessage.
enum class Fault { None, DropInRetr, StallInRetr, DeleRefused };

// One POP3 session served from a thread, every command recorded.  When QUIT
// arrives, AREAS and the first message file are read as they are then.
class ScriptedPop3 {
  public:
    // The socket listens before a thread exists, so the port can be asked for and written into
    // kerlo's configuration before Start(). The address 0x7f000001 is 127.0.0.1.
    ScriptedPop3(std::vector<std::string> mails, std::string soupDir)
        : mails_(std::move(mails)), soupDir_(std::move(soupDir)) {
        listener_.Create();
        listener_.Passive(0, 1, 0x7f000001);
        listener_.ulTimeout = 30;
    }
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // here in case a test leaves early.
    ~ScriptedPop3() { Join(); }

    // The thread works on this object through the captured pointer, so the object must stay in
    // place until Join().
    void Start() {
        thread_ = std::thread([this] { Serve(); });
    }
    // Can be called more than once, as the destructor does after Kerlo(). The recorded fields have
    // no lock, so read them only after this returns.
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    int Port() const { return listener_.LocalPort(); }

    // The settings from here to listAnswer are read by the server thread without a lock, so set
    // them before Start(). Message numbers count from 1, as in the protocol.
    Fault fault = Fault::None;
    int faultMessage = 2;
    std::string statAnswer;  // empty: the real count and size
    std::string listAnswer;  // empty: the real list
    // Filled in by the server thread, in order of arrival. The two snapshots below keep their
    // meaning only if quitSeen is true, for they stay empty otherwise.
    std::vector<std::string> commands;
    bool quitSeen = false;
    std::string areasAtQuit, fileAtQuit;

  private:
    // Handles a single connection and then returns, so every run of kerlo needs a new
    // ScriptedPop3.
    void Serve() {
        auto c = listener_.Accept();
        if (!c) return;
        c->ulTimeout = 150;
        c->Send("+OK scripted POP3 ready\r\n");
        for (;;) {
            int n = c->RecvTeol(1);
            // Nothing more to read, by a close or a failed receive, ends the session without a
            // QUIT having been recorded.
            if (n <= 0) break;
            std::string cmd(c->szOutBuf, n);
            commands.push_back(cmd);
            if (!Answer(*c, cmd)) break;
        }
    }

    // Replies to one command and returns whether the session goes on. False comes from the
    // deliberate drop and from QUIT.
    bool Answer(qv::Socket &c, const std::string &cmd) {
        // Sizes are those on the wire, with CRs and stuffed dots. The first mail of the fixture
        // has 45 characters, five line ends and one leading dot, so it counts as 51.
        size_t total = 0;
        for (const auto &m : mails_) total += Wire(m).size();
        if (cmd.rfind("USER ", 0) == 0 || cmd.rfind("PASS ", 0) == 0 || cmd == "RSET") {
            c.Send("+OK\r\n");
        } else if (cmd == "STAT") {
            std::string a = statAnswer.empty() ? "+OK " + std::to_string(mails_.size()) + " " +
                                                     std::to_string(total) + "\r\n"
                                               : statAnswer;
            c.Send(a.c_str());
        } else if (cmd == "LIST") {
            std::string a = listAnswer;
            // The list is built from the same wire sizes as the STAT total, so the two agree
            // unless a test replaces one of them.
            if (a.empty()) {
                a = "+OK\r\n";
                for (size_t i = 0; i < mails_.size(); ++i)
                    a += std::to_string(i + 1) + " " + std::to_string(Wire(mails_[i]).size()) +
                         "\r\n";
                a += ".\r\n";
            }
            c.Send(a.c_str());
        } else if (cmd.rfind("RETR ", 0) == 0) {
            // Message numbers start at 1 and the vector at 0. The number has to name an existing
            // mail, because at() throws otherwise.
            int k = std::stoi(cmd.substr(5));
            std::string wire = Wire(mails_.at(static_cast<size_t>(k - 1)));
            if (k == faultMessage && (fault == Fault::DropInRetr || fault == Fault::StallInRetr)) {
                // Half of the wire form, with no closing dot line. For the second mail that is
                // 20023 of 40047 bytes, which ends inside the long line of x and well past the
                // headers.
                std::string half = "+OK\r\n" + wire.substr(0, wire.size() / 2);
                c.Send(half.data(), half.size());
                if (fault == Fault::DropInRetr) return false;
                return true;  // the rest never comes; commands are still read
            }
            // The mails end with a line end, so the closing dot stands on a line of its own.
            std::string a = "+OK\r\n" + wire + ".\r\n";
            c.Send(a.data(), a.size());
        } else if (cmd.rfind("DELE ", 0) == 0) {
            int k = std::stoi(cmd.substr(5));
            c.Send(fault == Fault::DeleRefused && k == faultMessage ? "-ERR refused\r\n"
                                                                    : "+OK\r\n");
        } else if (cmd == "QUIT") {
            // The snapshots are taken before QUIT is answered, that is, before the client is told
            // the session is over. They show what was on disk at the moment the deletions would
            // take effect.
            quitSeen = true;
            areasAtQuit = ReadFile(soupDir_ + "AREAS");
            fileAtQuit = ReadFile(soupDir_ + "00000000.MSG");
            c.Send("+OK bye\r\n");
            return false;
        } else {
            // A command outside the script gets an error, but the session continues and the
            // command stays in the record.
            c.Send("-ERR unknown command\r\n");
        }
        return true;
    }

    std::vector<std::string> mails_;
    std::string soupDir_;
    qv::Socket listener_;
    std::thread thread_;
};

class KerloPop3FaultTest : public ::testing::Test {
  protected:
    // The member initialisers have run by the time this body starts, so soup already holds its
    // path.
    KerloPop3FaultTest() { std::filesystem::create_directory(soup); }

    // The order matters: the configuration needs the port, the thread must be serving before kerlo
    // connects, and joining before the return makes the server's records readable by the test.
    RunResult Kerlo(ScriptedPop3 &server, std::vector<std::string> args = {"email", "fetch"}) {
        WriteFile(dir / "kerlo.cfg", "SOUPDIR " + soup +
                                         "\nPOPHOST 127.0.0.1:" + std::to_string(server.Port()) +
                                         "\nPOPUSER user\nPOPPASS pass\nLOGFILE " + dir.path() +
                                         "kerlo.log\n");
        args.push_back("/config=" + dir.path() + "kerlo.cfg");
        server.Start();
        RunResult r = qvtest::RunProgram(qvtest::KerloPath(), args, dir.path());
        server.Join();
        return r;
    }

    // Compares whole commands, so "DELE 1" is not taken for "DELE 10".
    bool Has(const std::vector<std::string> &commands, const std::string &cmd) {
        for (const auto &c : commands)
            if (c == cmd) return true;
        return false;
    }

    TempDir dir;
    std::string soup = dir.path() + "soup/";
    // The default faultMessage of 2 hits the middle mail, leaving one stored before the fault and
    // one still to come. The first mail has a line that needs dot-stuffing; the second is long
    // enough to be cut inside its body.
    std::vector<std::string> mails = {
        "From: a@example.org\nSubject: one\n\nfirst\n.dot\n",
        "From: b@example.org\nSubject: two\n\n" + std::string(40000, 'x') + "\nsecond\n",
        "From: c@example.org\nSubject: three\n\nthird\n",
    };
};

TEST_F(KerloPop3FaultTest, ConnectionDroppedInRetrKeepsStoredMessagesListed) {
    ScriptedPop3 server(mails, soup);
    server.fault = Fault::DropInRetr;
    RunResult r = Kerlo(server);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("Unable to fetch message\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(skipping email fetch)\n")) << r.out;
    EXPECT_TRUE(Has(server.commands, "DELE 1"));
    EXPECT_FALSE(Has(server.commands, "DELE 2"));
    // The failed fetch still lists the file, because message 1 was marked for deletion and exists
    // locally only there. The half of message 2 must not appear in it.
    EXPECT_EQ("00000000\tEmail\tbn\n", ReadFile(soup + "AREAS"));
    EXPECT_EQ(std::vector<std::string>{mails[0]}, Records(ReadFile(soup + "00000000.MSG")));
}

TEST_F(KerloPop3FaultTest, ServerThatStopsAnsweringIsLeftAfterTheTimeLimit) {
    ScriptedPop3 server(mails, soup);
    server.fault = Fault::StallInRetr;
    RunResult r = Kerlo(server);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("Unable to fetch message\n")) << r.out;
    // QUIT commits the deletion of message 1 only: by then it is listed.
    ASSERT_TRUE(server.quitSeen);
    EXPECT_FALSE(Has(server.commands, "DELE 2"));
    EXPECT_EQ("00000000\tEmail\tbn\n", server.areasAtQuit);
    EXPECT_EQ(std::vector<std::string>{mails[0]}, Records(server.fileAtQuit));
}

TEST_F(KerloPop3FaultTest, RefusedDeleteEndsWithEveryStoredMessageListed) {
    ScriptedPop3 server(mails, soup);
    server.fault = Fault::DeleRefused;
    RunResult r = Kerlo(server);
    EXPECT_NE(std::string::npos, r.out.find("POP3 host returned error: -ERR refused\r\n")) << r.out;
    ASSERT_TRUE(server.quitSeen);
    EXPECT_FALSE(Has(server.commands, "RETR 3"));
    EXPECT_EQ("00000000\tEmail\tbn\n", server.areasAtQuit);
    // Message 2 was stored before its DELE was refused, so it stays in the file and on the server:
    // a duplicate is accepted where a loss would not be.
    EXPECT_EQ((std::vector<std::string>{mails[0], mails[1]}), Records(server.fileAtQuit));
}

TEST_F(KerloPop3FaultTest, CompleteFetchIsOnDiskBeforeQuit) {
    ScriptedPop3 server(mails, soup);
    RunResult r = Kerlo(server, {"email", "fetch", "/verbose"});
    EXPECT_NE(std::string::npos, r.out.find("+ POP3 session successfully terminated\n")) << r.out;
    ASSERT_TRUE(server.quitSeen);
    EXPECT_EQ("00000000\tEmail\tbn\n", server.areasAtQuit);
    EXPECT_EQ(mails, Records(server.fileAtQuit));
    // Verbose output must not show the configured password. The line end in the search keeps it
    // from matching the same letters inside other text.
    EXPECT_EQ(std::string::npos, r.out.find("pass\n"));
}

TEST_F(KerloPop3FaultTest, AreasThatCannotBeWrittenWithdrawsTheDeletions) {
    // A directory in the place of AREAS makes opening it for append fail, whatever rights the test
    // runs with.
    std::filesystem::create_directory(soup + "AREAS");
    ScriptedPop3 server(mails, soup);
    RunResult r = Kerlo(server);
    EXPECT_NE(std::string::npos, r.out.find("Cannot append to " + soup + "AREAS: Is a directory\n")) << r.out;
    ASSERT_TRUE(server.quitSeen);
    // Guards the index of the last command but one.
    ASSERT_GE(server.commands.size(), 2u);
    // RSET takes back the deletion marks, and it has to come before QUIT, which would carry them
    // out. With the mail kept on the server, the unlisted message file is removed.
    EXPECT_EQ("RSET", server.commands[server.commands.size() - 2]);
    EXPECT_FALSE(qvtest::FileExists(soup + "00000000.MSG"));
}

TEST_F(KerloPop3FaultTest, MalformedStatAndListLoseNothing) {
    // An empty stat or list leaves that answer to the server's real one. An empty fetched means
    // that neither AREAS nor a message file may exist. The lists with two and four entries
    // contradict the count of 3 and stop the fetch. The one with the entry "abc" has three lines,
    // so it passes, and only message 2 is left alone.
    struct Row {
        const char *name;
        std::string stat;
        std::string list;
        const char *output;
        std::vector<std::string> fetched;  // records expected in the listed file
        std::vector<std::string> deleted;
    } rows[] = {
        {"stat without numbers",
         "+OK plenty\r\n",
         "",
         "There are no messages on the POP3 server.\n",
         {},
         {}},
        {"negative count", "+OK -3 100\r\n", "", "POP3 host did not send valid answer\n", {}, {}},
        {"stat not an answer", "200 OK\r\n", "", "POP3 host did not send valid answer\n", {}, {}},
        {"list ends early",
         "",
         "+OK\r\n1 60\r\n2 40100\r\n.\r\n",
         "List of messages not properly terminated\n",
         {},
         {}},
        {"list runs long",
         "",
         "+OK\r\n1 60\r\n2 40100\r\n3 50\r\n4 50\r\n.\r\n",
         "List of messages not properly terminated\n",
         {},
         {}},
        {"garbage entry passed over",
         "",
         "+OK\r\n1 60\r\nabc\r\n3 50\r\n.\r\n",
         "There are 3 messages",
         {mails[0], mails[2]},
         {"DELE 1", "DELE 3"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new directory per row makes the numbering start at 00000000 again and lets the checks
        // for absent files mean something.
        std::filesystem::remove_all(soup);
        std::filesystem::create_directory(soup);
        ScriptedPop3 server(mails, soup);
        server.statAnswer = row.stat;
        server.listAnswer = row.list;
        RunResult r = Kerlo(server);
        EXPECT_EQ(0, r.exitCode);
        EXPECT_NE(std::string::npos, r.out.find(row.output)) << r.out;
        // Even after an answer kerlo rejects, the session is closed with QUIT instead of a bare
        // disconnect.
        EXPECT_TRUE(server.quitSeen);
        std::vector<std::string> deleted;
        for (const auto &c : server.commands)
            if (c.rfind("DELE", 0) == 0) deleted.push_back(c);
        EXPECT_EQ(row.deleted, deleted);
        if (row.fetched.empty()) {
            EXPECT_FALSE(qvtest::FileExists(soup + "AREAS"));
            EXPECT_FALSE(qvtest::FileExists(soup + "00000000.MSG"));
        } else {
            EXPECT_EQ("00000000\tEmail\tbn\n", server.areasAtQuit);
            EXPECT_EQ(row.fetched, Records(server.fileAtQuit));
        }
    }
}

TEST_F(KerloPop3FaultTest, MessageTooLargeForARecordStaysOnTheServer) {
    ScriptedPop3 server(mails, soup);
    // A record's length has four bytes, so it can be at most 4294967295, and 5000000000 does not
    // fit. Only the announced size is large; the mail itself is the usual one, so the decision
    // must come from LIST before a RETR is sent.
    server.listAnswer = "+OK\r\n1 60\r\n2 5000000000\r\n3 50\r\n.\r\n";
    RunResult r = Kerlo(server);
    EXPECT_NE(std::string::npos,
              r.out.find("! Message 2 of 3 is too large (5000000000 bytes) - left on the server\n"))
        << r.out;
    EXPECT_FALSE(Has(server.commands, "RETR 2"));
    EXPECT_FALSE(Has(server.commands, "DELE 2"));
    EXPECT_TRUE(Has(server.commands, "DELE 3"));
    ASSERT_TRUE(server.quitSeen);
    EXPECT_EQ((std::vector<std::string>{mails[0], mails[2]}), Records(server.fileAtQuit));
}

TEST_F(KerloPop3FaultTest, ControlCharactersFromTheServerAreShownAsQuestionMarks) {
    // Changed before the server is built, since the server takes its own copy of the mails. The
    // name holds three control bytes, two ESC and one BEL, and each turns into one question mark
    // while the printable characters between them stay.
    mails[0] = "From: Mallory \x1b[2J\x1b]0;owned\x07 <m@example.org>\nSubject: x\n\nbody\n";
    ScriptedPop3 server(mails, soup);
    RunResult r = Kerlo(server);
    std::string log = ReadFile(dir / "kerlo.log");
    // The screen and the log are written separately from the test's point of view, so both are
    // checked.
    for (const std::string &text : {r.out, log}) {
        EXPECT_NE(std::string::npos,
                  text.find("* Message from Mallory ?[2J?]0;owned? <m@example.org>\n"))
            << text;
        EXPECT_EQ(std::string::npos, text.find('\x1b'));
    }
    // The message itself is stored as it came.
    EXPECT_EQ(mails[0], Records(ReadFile(soup + "00000000.MSG")).at(0));
}

TEST_F(KerloPop3FaultTest, MessageFileIsNeverWrittenThroughAPlantedLink) {
    TempDir outside;
    // The link points to a file that does not exist, so writing through it would create that file
    // in the other directory.
    ASSERT_EQ(0, ::symlink((outside / "planted").c_str(), (soup + "00000000.MSG").c_str()));
    ScriptedPop3 server(mails, soup);
    RunResult r = Kerlo(server);
    EXPECT_EQ(0, r.exitCode) << r.out;
    EXPECT_FALSE(qvtest::FileExists(outside / "planted"));
    // The link occupies number 00000000, so the fetch moves on to 00000001 and stores all the
    // mails there.
    EXPECT_EQ("00000001\tEmail\tbn\n", ReadFile(soup + "AREAS"));
    EXPECT_EQ(mails, Records(ReadFile(soup + "00000001.MSG")));
}

}  // namespace
