// list_distribution_test.cpp - postings to a gateway list: who may post,
// the one copy with its Bcc and header lines, the Message-ID rewrite and
// the body copied exactly.

#include "lists/list_distribution.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/unique_fd.h"
#include "lists/list_command.h"
#include "lists/list_fixture.h"

namespace {

using qvtest::BodyOf;
using qvtest::HeaderOf;
using qvtest::ListFixture;
using qvtest::Record;

// Posts messages to a list through one session that lasts for the test, so later postings meet
// whatever the earlier ones left in it. Each posting comes from a real file, as the body is handed
// over as a descriptor and two offsets.
struct PostFixture : ListFixture {
    qv::ListSession session{run};
    qv::ImportCounters counters;
    std::string err;
    // The SOUP message file the posting comes from: some bytes before the
    // body, the body, and the next record's bytes behind it.
    const std::string body = "Hello all,\n\nsee you.\n-- \nno line end";

    // Takes the message by reference because distributing it may rewrite its identifier, which
    // tests read afterwards. The result is whether the posting was accepted; a refusal is answered
    // by mail instead.
    bool Post(qv::MailList &list, qv::ImportMessage &msg) {
        std::string path = tmp / "soup/00000001.MSG";
        // The explicit length of 16 is needed because the text begins with NUL bytes, which would
        // otherwise end it at once.
        qvtest::WriteFile(path, "header bytes\n\n" + body + std::string("\0\0\0\x0cnext message", 16));
        qv::UniqueFd fd(::open(path.c_str(), O_RDONLY));
        testing::internal::CaptureStderr();
        // The body starts at 14, after "header bytes" and two line ends, and the second offset is
        // the first byte behind it: with 36 characters, 50. The body has no line end of its own,
        // so a copy that runs too far picks up the next record's bytes.
        bool passed = qv::DistributeListMessage(session, list, fd.get(), 14,
                                                14 + static_cast<int64_t>(body.size()), msg,
                                                counters);
        // Sends the reply to a refused sender, which the checks then look for.
        session.Flush(counters);
        err = testing::internal::GetCapturedStderr();
        return passed;
    }
};

// Status decides posting and receiving separately: 0 and 1 may do both, 2 only receives, and 3
// does neither. The sender gets a copy too, and the Bcc line is continued on a new line after its
// second address.
TEST_F(PostFixture, WhoMayPost) {
    WriteList("", Record("a@x", "", 1) + Record("b@x", "", 2) + Record("c@x", "", 3) +
                      Record("d@x", "", 0));
    qv::MailList &list = Load();
    struct Row {
        const char *sender;
        bool passed;
        std::string bcc, reply;
    } rows[] = {
        {"a@x", true, "<a@x>, <b@x>,\n   <d@x>", ""},
        {"d@x", true, "<a@x>, <b@x>,\n   <d@x>", ""},
        {"b@x", false, "", "ReadOnly b@x\n"},
        {"c@x", false, "", "BlackList c@x\n"},
        {"e@x", false, "", "SubscribeInfo e@x\n"},
        {"A@x", false, "", "SubscribeInfo A@x\n"},  // other letter case: no member
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.sender);
        // Only the output is reset between senders. The list stays loaded, since postings do not
        // change its members.
        std::filesystem::remove_all(tmp / "soup");
        std::filesystem::create_directory(tmp / "soup");
        run.Reply(qv::ReplyKind::Mail) = {};
        counters = {};
        qv::ImportMessage msg = Message(row.sender, "Hello list");
        EXPECT_EQ(row.passed, Post(list, msg));
        EXPECT_EQ("", err);
        auto out = Replies();
        ASSERT_EQ(1u, out.size());
        if (row.passed) {
            // These postings carry no name, and the address then stands in the parentheses as
            // well.
            std::string from = std::string(row.sender) + " (" + row.sender + ")";
            EXPECT_EQ(0u, out[0].find("Bcc: " + row.bcc + "\nFrom: " + from + "\nReply-to: "));
            EXPECT_EQ(body, BodyOf(out[0]));
            // A distributed copy is not counted as a reply; only the answer to a refused sender
            // is.
            EXPECT_EQ(0, counters.reply);
        } else {
            EXPECT_EQ(row.reply, BodyOf(out[0]));
            EXPECT_EQ("Re: Hello list", HeaderOf(out[0], "Subject:"));
            EXPECT_EQ(1, counters.reply);
        }
    }
}

TEST_F(PostFixture, HeaderOfTheCopy) {
    run.config.Organization = "Gate Org";
    WriteList("KeeperAddress kim@example.org\n", Record("ann@x", "", 1));
    qv::MailList &list = Load();
    qv::ImportMessage msg = Message("ann@x", "Hello list", "Ann Other");
    msg.messageId = "abc@host";
    msg.replyId = "earlier@host";
    msg.date = {2000, 2, 16, 9, 3, 7, "+0200"};
    msg.contentType = "text/plain; charset=iso-8859-1";
    msg.contentTransferEncoding = "quoted-printable";
    // Must not appear in the copy, which names the gateway's organisation instead.
    msg.organization = "Ann's Org";
    ASSERT_TRUE(Post(list, msg));
    auto out = Replies();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(
        "Bcc: <ann@x>\nFrom: ann@x (Ann Other)\nReply-to: demo@lists.example\n"
        "Sender: demo@lists.example\nErrors-To: kim@example.org\nSubject: Hello list\n"
        "Date: Wed, 16 Feb 2000 09:03:07 +0200\nMessage-ID: <abc#host-demo@lists.example>\n"
        "In-Reply-To: <earlier@host>\nOrganization: Gate Org\n"
        "X-MailServer: Quorvale-Linux v1.05\nMime-version: 1.0\n"
        "Content-Type: text/plain; charset=iso-8859-1\n"
        "Content-Transfer-Encoding: quoted-printable\n\n" +
            body,
        out[0]);
    // The posting itself now carries the rewritten identifier, for the area.
    EXPECT_EQ("abc#host", msg.messageId);
}

TEST_F(PostFixture, DefaultsWithoutKeeperContentTypeOrMessageId) {
    WriteList("", Record("ann@x", "", 1));
    qv::MailList &list = Load();
    qv::ImportMessage msg = Message("ann@x", "Hello");
    msg.messageId.clear();
    // Used only because the message has no content type of its own. With the charset empty too,
    // the second posting falls back to us-ascii.
    msg.charset = "koi8-r";
    ASSERT_TRUE(Post(list, msg));
    msg.charset.clear();
    ASSERT_TRUE(Post(list, msg));
    auto out = Replies();
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ("", HeaderOf(out[0], "Errors-To:"));
    EXPECT_EQ("", HeaderOf(out[0], "In-Reply-To:"));
    EXPECT_EQ("", HeaderOf(out[0], "Organization:"));
    // The message's date was never set, which gives the start of 1970 with no zone behind it.
    EXPECT_EQ("Thu, 01 Jan 1970 00:00:00", HeaderOf(out[0], "Date:"));
    EXPECT_EQ("text/plain; charset=koi8-r", HeaderOf(out[0], "Content-Type:"));
    EXPECT_EQ("text/plain; charset=us-ascii", HeaderOf(out[1], "Content-Type:"));
    EXPECT_EQ("7bit", HeaderOf(out[1], "Content-Transfer-Encoding:"));
    // A posting without Message-ID gets one of its own, different each time.
    std::string id = HeaderOf(out[0], "Message-ID:");
    EXPECT_EQ(0u, id.find("<post-"));
    EXPECT_NE(id, HeaderOf(out[1], "Message-ID:"));
}

TEST_F(PostFixture, CopiesFollowTheMembersOfTheMoment) {
    // Postings between commands share one Bcc header; a command changes it.
    WriteList("", Record("ann@x", "", 1) + Record("bob@x", "", 1));
    qv::MailList &list = Load();
    qv::ImportMessage msg = Message("ann@x", "Hello");
    ASSERT_TRUE(Post(list, msg));
    ASSERT_TRUE(Post(list, msg));
    // This capture has to end before the next Post, which starts its own.
    testing::internal::CaptureStderr();
    // Neither command is followed by a Flush, so both replies are still waiting when the next
    // posting arrives. Their place ahead of its copy shows that distributing sends them first.
    qv::HandleListCommand(session, list, qv::ListCommand::Subscribe, Message("cid@x", "subscribe"),
                          counters);
    qv::HandleListCommand(session, list, qv::ListCommand::Unsubscribe,
                          Message("bob@x", "unsubscribe"), counters);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(Post(list, msg));
    auto out = Replies();
    ASSERT_EQ(5u, out.size());
    EXPECT_EQ("<ann@x>, <bob@x>", HeaderOf(out[0], "Bcc:"));
    EXPECT_EQ("<ann@x>, <bob@x>", HeaderOf(out[1], "Bcc:"));
    EXPECT_EQ("Welcome cid@x\n", BodyOf(out[2]));  // replies come before the next copy
    EXPECT_EQ("GoodBye bob@x\n", BodyOf(out[3]));
    // Bob is gone and Cid stands at the end, so the header was built again and not reused from the
    // first two copies.
    EXPECT_EQ("<ann@x>, <cid@x>", HeaderOf(out[4], "Bcc:"));
}

TEST_F(PostFixture, NoCopyForAnEmptyList) {
    // The sender's record is read, but the run's count says the list holds
    // no member (nothing to send to).
    WriteList("", Record("ann@x", "", 1));
    qv::MailList &list = Load();
    qv::ImportMessage msg = Message("ann@x", "Hello");
    list.userCount = 0;
    // Accepted all the same: the result tells whether the sender may post, not whether a copy was
    // written.
    EXPECT_TRUE(Post(list, msg));
    EXPECT_TRUE(Replies().empty());
}

}  // namespace
