// kerlo_commandline_test.cpp - command words, options and the /list date of
// kerlo, and when the usage text is due.

#include "fetcher/kerlo_commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

struct Parsed {
    bool ok;
    KerloConfig cfg;
};

Parsed Parse(const std::vector<std::string> &args) {
    std::vector<const char *> argv = {"kerlo"};
    for (const auto &a : args) argv.push_back(a.c_str());
    Parsed p;
    p.ok = parsecommandline(static_cast<int>(argv.size()), argv.data(), p.cfg);
    return p;
}

TEST(KerloCommandLineTest, CommandWordsSelectTransfers) {
    struct Row {
        std::vector<std::string> args;
        int mailFetch, mailPost, newsFetch, newsPost;
    } rows[] = {
        {{"all"}, 1, 1, 1, 1},
        {{"e", "p"}, 0, 1, 0, 0},
        {{"news", "all", "fetch"}, 1, 0, 1, 0},
        {{"f", "p"}, 0, 1, 0, 1},
        {{"email", "fetch"}, 1, 0, 0, 0},
        {{"NEWS"}, 0, 0, 1, 1},
        {{"Post", "e", "n"}, 0, 0, 0, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        Parsed p = Parse(row.args);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(row.mailFetch, p.cfg.transfer[EMAIL][FETCH]);
        EXPECT_EQ(row.mailPost, p.cfg.transfer[EMAIL][POST]);
        EXPECT_EQ(row.newsFetch, p.cfg.transfer[NEWS][FETCH]);
        EXPECT_EQ(row.newsPost, p.cfg.transfer[NEWS][POST]);
    }
}

TEST(KerloCommandLineTest, UsageIsDue) {
    const std::vector<std::vector<std::string>> rows = {
        {},
        {"/test"},
        {"all", "bogus"},
        {"al"},
        {"all", "/te"},
        {"all", "/x"},
        {"all", "/l=groups.lst;1999-9"},
        {"all", "/list=g;1999-09-01;12:30"},
    };
    for (const auto &args : rows) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_FALSE(Parse(args).ok);
    }
}

TEST(KerloCommandLineTest, Options) {
    Parsed p = Parse({"-T", "/Verbose", "all", "/C=my.cfg"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(1, p.cfg.testmode);
    EXPECT_EQ(1, p.cfg.verbose);
    EXPECT_EQ("my.cfg", p.cfg.configfile);
    EXPECT_EQ("other.cfg", Parse({"a", "/config=other.cfg"}).cfg.configfile);

    Parsed date = Parse({"/L=groups.lst;1999-09-01", "n"});
    ASSERT_TRUE(date.ok);
    EXPECT_EQ(1, date.cfg.listnews);
    EXPECT_EQ("groups.lst", date.cfg.listfilename);
    EXPECT_EQ(1999u, date.cfg.listyear);
    EXPECT_EQ(9u, date.cfg.listmonth);
    EXPECT_EQ(1u, date.cfg.listday);
    EXPECT_EQ(0u, date.cfg.listhour + date.cfg.listmin + date.cfg.listsec);

    Parsed time = Parse({"n", "/list=g.lst;2001-12-31;23:59:58"});
    ASSERT_TRUE(time.ok);
    EXPECT_EQ(23u, time.cfg.listhour);
    EXPECT_EQ(59u, time.cfg.listmin);
    EXPECT_EQ(58u, time.cfg.listsec);

    Parsed all = Parse({"n", "/l=full.lst"});
    ASSERT_TRUE(all.ok);
    EXPECT_EQ("full.lst", all.cfg.listfilename);
    EXPECT_EQ(0u, all.cfg.listyear);
}

}  // namespace
}  // namespace qv
