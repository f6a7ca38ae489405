// import_attachment_test.cpp - `quorvale import` of mail and news with
// attachments: files in the inbound or the decode folder, the file-attach
// netmail, announcements, junk, a wrong Route password, and the text after
// the closing boundary.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ftn/packet_format.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The parts of a packed message that these tests compare. The text is kept raw, with its control
// lines and carriage returns, as the searches rely on both.
struct Packed {
    uint16_t attribute = 0;
    std::string to, subject, text;
};

// "report.zip" of 44 bytes, in base64.
const std::string kZipBytes = "PK\x03\x04 this stands for a zip archive, 44 bytes";
// Has to be changed together with kZipBytes: 44 bytes are 14 groups of three and two more, which
// gives 60 characters with one = at the end. The tests search for its start, UEsDB, to see whether
// an attachment stayed as text.
const std::string kZipBase64 = "UEsDBCB0aGlzIHN0YW5kcyBmb3IgYSB6aXAgYXJjaGl2ZSwgNDQgYnl0ZXM=\n";

// Builds a mail with a text part and one base64 attachment. `extraHeader` is placed among the
// headers and needs its own newline. The line after the closing boundary belongs to no part, so a
// reader must drop it.
std::string Mail(const std::string &from, const std::string &subject, const std::string &name,
                 const std::string &extraHeader = "") {
    return "From: " + from + "\nTo: Sysop <uucp@example.net>\nSubject: " + subject + "\n" +
           extraHeader +
           "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"XyZ\"\n\n"
           "--XyZ\nContent-Type: text/plain\n\nPlease find the file.\n"
           "--XyZ\nContent-Type: application/zip; name=\"" +
           name + "\"\nContent-Transfer-Encoding: base64\n\n" + kZipBase64 +
           "--XyZ--\nText after the closing boundary\n";
}

// Each test gets a new object and with it an empty folder tree. Import() writes the input and runs
// the program, then Files() and Messages() read what it left in the folders.
class ImportAttachments : public ::testing::Test {
  protected:
    void SetUp() override {
        // The "dec" folder is always made but is used only by tests that add a DecodeDir line.
        for (const char *d : {"in", "dec", "soup", "net", "tmp"}) fs::create_directory(dir_ / d);
        config_ =
            "FidoAddr 2:292/1\nAddrMap 2:292/100 uucp@example.net Sysop\n"
            "MailerType ArcMail\nInboundDir " +
            dir_ / "in/" + "\nNetmailDir " + dir_ / "net/" + "\nSoupDir " + dir_ / "soup/" +
            "\nTempDir " + dir_ / "tmp/" + "\n";
    }
    // Writes the mails as one SOUP area, then the configuration with `extra` at its end, and runs
    // the import. A test may call it twice: the input is written anew, but the inbound keeps what
    // the earlier run put there.
    qvtest::RunResult Import(const std::vector<std::string> &mails, const std::string &extra = "") {
        qvtest::WriteFile(dir_ / "soup/00000001.MSG", qvtest::SoupBinaryRecords(mails));
        qvtest::WriteFile(dir_ / "soup/AREAS", "00000001\tEmail\tbn\n");
        qvtest::WriteFile(dir_ / "quorvale.cfg", config_ + extra);
        return qvtest::RunProgram(qvtest::QuorvalePath(),
                                  {"import", "/config=" + (dir_ / "quorvale.cfg")}, dir_.path());
    }
    // Lists either the packets or everything else in a folder, as `packets` asks. The test for
    // .PKT looks at upper case only, so "a.pkt" would count as an ordinary file.
    std::vector<std::string> Files(const std::string &sub, bool packets) {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_ / sub)) {
            std::string name = e.path().filename().string();
            if ((name.size() > 4 && name.substr(name.size() - 4) == ".PKT") == packets)
                names.push_back(name);
        }
        // A directory is read in no fixed order. Sorting lets the tests compare with fixed lists,
        // and lets Messages() read the packets in name order.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Reads the messages of every .PKT file in the inbound. It expects them all to be real
    // packets, so it does not suit a folder where an attachment was saved under such a name.
    std::vector<Packed> Messages() {
        std::vector<Packed> out;
        for (const auto &name : Files("in", true)) {
            FILE *f = std::fopen((dir_ / ("in/" + name)).c_str(), "rb");
            qv::PacketHeader header;
            EXPECT_TRUE(qv::ReadPacketHeader(f, header));
            qv::PackedMessageHeader m;
            // Type 2 starts each packed message. The zero word at the end of the packet has
            // another type and so ends the loop.
            while (qv::ReadPackedMessageHeader(f, m) && m.type == 2) {
                Packed p{m.attribute, m.toName, m.subject, ""};
                // The text follows its header directly and has to be read even if a test ignores
                // it, as the next header starts right after it. The limit is 16 MiB, far above
                // these messages.
                qv::ReadField(f, p.text, 1 << 24);
                out.push_back(p);
            }
            std::fclose(f);
        }
        return out;
    }
    qvtest::TempDir dir_;
    std::string config_;
};

TEST_F(ImportAttachments, MailAttachmentBecomesFileAttachNetmail) {
    // Two mails bring the same file name, so the second cannot be stored under it and has to be
    // renamed.
    auto r = Import({Mail("ann@example.org", "The report", "report.zip"),
                     Mail("ann@example.org", "Again", "report.zip")});
    EXPECT_EQ(0, r.exitCode) << r.err;
    // report.zi0 comes first because the list is sorted and '0' is below 'p'.
    EXPECT_EQ((std::vector<std::string>{"report.zi0", "report.zip"}), Files("in", false));
    EXPECT_EQ(kZipBytes, qvtest::ReadFile(dir_ / "in/report.zip"));
    EXPECT_EQ(kZipBytes, qvtest::ReadFile(dir_ / "in/report.zi0"));
    auto msgs = Messages();
    ASSERT_EQ(2u, msgs.size()) << r.err;
    // In a file-attach netmail the subject has to name the file, so the mail's own subject moves
    // into the text, as checked below.
    EXPECT_EQ("report.zip", msgs[0].subject);
    EXPECT_EQ(0x0011, msgs[0].attribute);  // private netmail with a file attached
    EXPECT_NE(std::string::npos, msgs[0].text.find("Subject: The report\r"));
    EXPECT_NE(std::string::npos,
              msgs[0].text.find("\r[Quorvale decoded MIME-encoded file report.zip (44 bytes)]\r\n"))
        << msgs[0].text;
    // The notice takes the place of the encoded data; it does not stand beside it.
    EXPECT_EQ(std::string::npos, msgs[0].text.find("UEsDB"));
    EXPECT_EQ(std::string::npos, msgs[0].text.find("after the closing boundary"));
    // The subject follows the name on disk, not the one in the mail, or the receiver would be sent
    // the first file twice.
    EXPECT_EQ("report.zi0", msgs[1].subject);
    EXPECT_NE(std::string::npos, r.err.find("* decoded MIME-encoded file report.zip (44 bytes)\n"));
    EXPECT_NE(std::string::npos,
              r.err.find("* decoded MIME-encoded file report.zi0 (44 bytes) (auto-renamed)\n"));
    EXPECT_NE(std::string::npos, r.err.find("files: 2 "));
}

// Five attachments meet a limit of three: the first three are decoded, and the fourth and fifth
// stay in the text.
TEST_F(ImportAttachments, AttachmentsPastTheLimitStayText) {
    std::string mail =
        "From: ann@example.org\nTo: Sysop <uucp@example.net>\nSubject: Many\n"
        "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"XyZ\"\n\n";
    // These parts carry no name, so the program numbers the files itself, starting at
    // 00000000.ATT.
    for (int i = 0; i < 5; i++)
        mail +=
            "--XyZ\nContent-Type: application/octet-stream\n"
            "Content-Transfer-Encoding: base64\n\n" +
            kZipBase64;
    mail += "--XyZ--\n";
    auto r = Import({mail}, "MaxAttachments 3\n");
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ((std::vector<std::string>{"00000000.ATT", "00000001.ATT", "00000002.ATT"}),
              Files("in", false));
    EXPECT_NE(std::string::npos,
              r.err.find("! More than 3 attachments in one message, the rest stays as text\n"))
        << r.err;
    auto msgs = Messages();
    ASSERT_EQ(1u, msgs.size());
    // Each encoded block holds UEsDB once, at its start. Different first and last hits therefore
    // mean that at least two blocks were kept; with only one, both searches would give the same
    // place.
    size_t first = msgs[0].text.find("UEsDB"), last = msgs[0].text.rfind("UEsDB");
    EXPECT_NE(std::string::npos, first);
    EXPECT_NE(first, last);  // both parts past the limit
}

// The word in JunkSubj matches the subject "Cheap pills", and with JunkAction move the message
// goes to the JUNKMAIL area with its attachment still encoded.
TEST_F(ImportAttachments, JunkKeepsTheAttachmentAsText) {
    auto r = Import({Mail("ann@example.org", "Cheap pills", "report.zip")},
                    "JunkSubj pills\nJunkAction move\n");
    EXPECT_TRUE(Files("in", false).empty());
    auto msgs = Messages();
    ASSERT_EQ(1u, msgs.size()) << r.err;
    EXPECT_EQ("Cheap pills", msgs[0].subject);
    // Private only: without the file bit 0x0010, nothing downstream looks for a file named by the
    // subject.
    EXPECT_EQ(0x0001, msgs[0].attribute);
    // Position 0 is required, as an AREA line makes a message echomail only when it opens the
    // text.
    EXPECT_EQ(0u, msgs[0].text.find("AREA:JUNKMAIL\r"));
    EXPECT_NE(std::string::npos, msgs[0].text.find("\x01JUNKMAIL: subject\r"));
    EXPECT_NE(std::string::npos, msgs[0].text.find(kZipBase64.substr(0, 40)));
    EXPECT_NE(std::string::npos, r.err.find("* ignored MIME-encoded file report.zip (44 bytes)\n"));
}

// A file called .PKT in the inbound would be taken in by the tosser, so one that comes with a
// wrong password goes to DecodeDir instead. Only its name makes it a packet here, as the content
// is the zip bytes.
TEST_F(ImportAttachments, WrongRoutePasswordKeepsPacketsOutOfTheInbound) {
    std::string extra =
        "Route 2:292/900 gate@bridge.example secret\nDecodeDir " + dir_ / "dec" + "\n";
    auto r = Import(
        {Mail("gate@bridge.example", "mail", "12345678.PKT", "X-MailPassword: wrong\n")}, extra);
    EXPECT_NE(std::string::npos, r.err.find("! Incorrect password for node 2:292/900")) << r.err;
    EXPECT_TRUE(Files("in", false).empty());
    EXPECT_EQ(1u, Files("in", true).size());  // only the packet
    EXPECT_EQ(kZipBytes, qvtest::ReadFile(dir_ / "dec/12345678.PKT"));

    // With the right password the packet goes to the inbound for the tosser.
    auto ok = Import(
        {Mail("gate@bridge.example", "mail", "12345678.PKT", "X-MailPassword: secret\n")}, extra);
    // Only the file's presence is checked. The inbound now holds packets from both runs, and
    // Messages() would try to read this attachment as a packet too.
    EXPECT_TRUE(qvtest::FileExists(dir_ / "in/12345678.PKT")) << ok.err;
}

// The password is known from the message header, before the attachment:
// the file-attach subject and flag name the file where it really went, or
// nothing when it stayed as text.
TEST_F(ImportAttachments, WrongRoutePasswordSubjectNamesTheRealFile) {
    // One case per row: the attachment's name in the mail, then the subject and attribute that the
    // netmail must end up with.
    struct Row {
        const char *what;
        bool decodeDir;
        const char *name;
        const char *subject;
        uint16_t attribute;
    } rows[] = {
        // DecodeDir is the inbound itself: the attachment stays as text.
        {"no decode folder", false, "12345678.PKT", "mail", 0x0001},
        // report.zip is taken in the inbound but free in the decode folder.
        {"decode folder", true, "report.zip", "report.zip", 0x0011},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // SetUp() runs once for the whole test, so each row empties these folders itself, or the
        // second would find the packets of the first.
        for (const char *d : {"in", "dec", "soup"}) {
            fs::remove_all(dir_ / d);
            fs::create_directory(dir_ / d);
        }
        // Takes the name in the inbound. If the program chose the name there, the subject would
        // become something like report.zi0, although the file lies in the decode folder as
        // report.zip.
        qvtest::WriteFile(dir_ / "in/report.zip", "an older file");
        std::string extra = "Route 2:292/900 gate@bridge.example secret\n";
        if (row.decodeDir) extra += "DecodeDir " + dir_ / "dec" + "\n";
        auto r = Import({Mail("gate@bridge.example", "mail", row.name, "X-MailPassword: wrong\n")},
                        extra);
        auto msgs = Messages();
        ASSERT_EQ(1u, msgs.size()) << r.err;
        // Without a decode folder the mail keeps its subject "mail" and the plain attribute
        // 0x0001. With one, the subject is the file name and 0x0011 adds the file bit.
        EXPECT_EQ(row.subject, msgs[0].subject);
        EXPECT_EQ(row.attribute, msgs[0].attribute);
        // In both rows the older file is still alone under its name and, as the next line shows,
        // unchanged.
        EXPECT_EQ((std::vector<std::string>{"report.zip"}), Files("in", false));
        EXPECT_EQ("an older file", qvtest::ReadFile(dir_ / "in/report.zip"));
        // The mail's own subject is repeated in the text only when the file name has taken its
        // place in the header.
        if (row.decodeDir) {
            EXPECT_EQ(kZipBytes, qvtest::ReadFile(dir_ / "dec/report.zip"));
            EXPECT_NE(std::string::npos, msgs[0].text.find("***\rSubject: mail\r")) << msgs[0].text;
        } else {
            EXPECT_NE(std::string::npos, msgs[0].text.find(kZipBase64.substr(0, 40)));
            EXPECT_EQ(std::string::npos, msgs[0].text.find("***\rSubject: mail\r")) << msgs[0].text;
        }
    }
}

// The whole body is base64 here, with no multipart around it. Import() does not fit, since it
// always writes a mail area, so the test writes the news area itself.
TEST_F(ImportAttachments, NewsAttachmentKilled) {
    std::string news =
        "From: a@b.example\nNewsgroups: alt.binaries\nSubject: pictures\n"
        "Content-Transfer-Encoding: base64\n\n" +
        kZipBase64;
    qvtest::WriteFile(dir_ / "soup/00000001.MSG", qvtest::SoupBinaryRecords({news}));
    qvtest::WriteFile(dir_ / "soup/AREAS", "00000001\talt.binaries\tBn\n");
    qvtest::WriteFile(dir_ / "quorvale.cfg", config_ + "AttachNews kill\n");
    auto r = qvtest::RunProgram(qvtest::QuorvalePath(),
                                {"import", "/config=" + (dir_ / "quorvale.cfg")}, dir_.path());
    auto msgs = Messages();
    ASSERT_EQ(1u, msgs.size()) << r.err;
    EXPECT_EQ("pictures", msgs[0].subject);
    // Even a killed attachment gets a number for a name, so that the notice has something to call
    // it, though no file is written.
    EXPECT_NE(std::string::npos,
              msgs[0].text.find("[Quorvale killed MIME-encoded file 00000000.ATT (44 bytes)]"));
    EXPECT_EQ(std::string::npos, msgs[0].text.find("UEsDB"));
    EXPECT_TRUE(Files("in", false).empty());
}

}  // namespace
