// smtp_envelope_test.cpp - envelope addresses from header texts: items cut
// at commas outside quotes and brackets, one address around each item's
// at sign.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fetcher/smtp.h"

namespace qv {
namespace {

TEST(SmtpEnvelopeTest, RecipientsFromHeaderTexts) {
    struct Row {
        const char *text;
        std::vector<std::string> addresses;
    } rows[] = {
        {" a@example.org", {"a@example.org"}},
        {" \"Smith, Ann\" <ann@example.org>, bob@example.org (Bob, the builder), c@example.org",
         {"ann@example.org", "bob@example.org", "c@example.org"}},
        // An apostrophe in a name does not quote the rest of the line.
        {" Pat O'Neil <pat@example.org>, Dan O'Brien <dan@example.org>",
         {"pat@example.org", "dan@example.org"}},
        {" undisclosed-recipients:;", {}},
        {" Nobody, <x@example.org>", {"x@example.org"}},
        {"\tdave@example.org\n", {"dave@example.org"}},
        {" <a@example.org>,,<b@example.org>", {"a@example.org", "b@example.org"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        Envelope env;
        processemail(row.text, false, false, env);
        EXPECT_EQ(row.addresses, env.emaillist);
        EXPECT_EQ(row.addresses.size(), env.fromBcc.size());
    }
}

TEST(SmtpEnvelopeTest, SenderIsTheLastAddressAndBccIsMarked) {
    Envelope env;
    processemail(" \"Doe, John\" <john@example.org>", true, false, env);
    EXPECT_EQ("john@example.org", env.fromemail);
    processemail(" no address here", true, false, env);
    EXPECT_EQ("john@example.org", env.fromemail);
    processemail(" member1@example.org, member2@example.org", false, true, env);
    EXPECT_EQ((std::vector<bool>{true, true}), env.fromBcc);
    EXPECT_TRUE(env.emaillist.size() == 2 && env.emaillist[1] == "member2@example.org");
}

}  // namespace
}  // namespace qv
