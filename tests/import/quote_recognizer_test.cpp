// quote_recognizer_test.cpp - finding the quoted person of a news reply.

#include "import/quote_recognizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The settings the rows are built around. With these limits five blanks before the '>' are
// accepted and six are not, and two letters are accepted while four are too many.
qv::GatewayConfig QuoteConfig() {
    qv::GatewayConfig config;
    config.QuoteTo = true;
    config.QuoteChar.push_back({'>', 0, 5, 0, 3});
    // "schrieb" has no colon, so further words may follow it on the line, as in "Hans Meier
    // schrieb am Montag".
    config.QuoteMask = {"wrote:", "writes:", "schrieb"};
    return config;
}

// Holds its own strings, so the result outlives the recognizer. Both stay empty when no
// introduction is accepted.
struct Found {
    std::string name, address;
};

Found Recognize(const std::vector<std::string> &body, const char *group = "comp.os",
                const std::vector<std::string> &crossPosted = {}) {
    qv::GatewayConfig config = QuoteConfig();
    qv::QuoteRecognizer q;
    // Gets a pointer to the list, which must therefore stay alive while lines are fed; the default
    // argument lives until the call of Recognize has ended.
    q.Reset(group, &crossPosted);
    for (const auto &line : body) q.BodyLine(line, config);
    // Called after the last line and before the results are read.
    q.Finish();
    return {q.Name(), q.Address()};
}

// An introduction counts only once a quoted line follows it closely enough: 60 characters between
// them pass, 40 and 40 do not. A name of three letters is enough, one of two is not.
TEST(QuoteRecognizer, Introductions) {
    struct Row {
        const char *what;
        std::vector<std::string> body;
        const char *name, *address;
    } rows[] = {
        {"name", {"Ann Other wrote:", "", "> text"}, "Ann Other", ""},
        {"address and name",
         {"ann@example.org (Ann Other) writes:", "> x"},
         "Ann Other",
         "ann@example.org"},
        {"bracketed address",
         {"On Monday, Ann Other <ann@example.org> wrote:", "AO> x"},
         "Ann Other",
         "ann@example.org"},
        {"stops at two blanks", {"Hello.  Ann wrote:", "> x"}, "Ann", ""},
        {"group removed", {"In comp.os Ann Other wrote:", "> x"}, "Ann Other", ""},
        {"cross-posted group removed", {"In alt.test Ann Other wrote:", "> x"}, "Ann Other", ""},
        {"no quoted line", {"Ann Other wrote:", "not quoted"}, "", ""},
        {"too much text before the quote",
         {"Ann Other wrote:", std::string(40, 'a'), std::string(40, 'b'), "> x"},
         "",
         ""},
        {"text within 72 characters",
         {"Ann Other wrote:", std::string(60, 'a'), "> x"},
         "Ann Other",
         ""},
        {"not a whole word", {"Ann Other rewrote:", "> x"}, "", ""},
        {"name too short, address too short", {"Al wrote:", "> x"}, "", ""},
        {"digits are no name", {"User123 wrote:", "> x"}, "", ""},
        {"empty introduction", {"wrote:", "> x"}, "", ""},
        {"quote char too far right", {"Ann Other wrote:", "      > x"}, "", ""},
        {"too many letters before", {"Ann Other wrote:", "ABCD> x"}, "", ""},
        {"first candidate accepted stays",
         {"Ann wrote:", "> x", "Bob Smith wrote:", "> y"},
         "Ann",
         ""},
        {"later introduction replaces", {"Ann wrote:", "Bob Smith wrote:", "> y"}, "Bob Smith", ""},
        {"second mask", {"Hans Meier schrieb am Montag", "> x"}, "Hans Meier", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // Both groups are set for all rows, so one call covers the removal of either.
        Found f = Recognize(row.body, "comp.os", {"alt.test"});
        EXPECT_EQ(row.name, f.name);
        EXPECT_EQ(row.address, f.address);
    }
}

// Checks the test for a single line, which needs no recognizer object. A digit before the '>'
// rules the line out, while blanks between the letters do not.
TEST(QuoteRecognizer, QuoteLines) {
    qv::GatewayConfig config = QuoteConfig();
    struct Row {
        const char *line;
        bool quote;
    } rows[] = {
        {"> x", true},   {"AO> x", true},    {" A O > x", true},   {"ABCD> x", false},
        {"1> x", false}, {"     > x", true}, {"      > x", false}, {"no quote", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(row.quote, qv::QuoteRecognizer::IsQuoteLine(row.line, config));
    }
}

}  // namespace
