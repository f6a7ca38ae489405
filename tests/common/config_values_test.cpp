// config_values_test.cpp - Yes/No, numbers, directories and program paths.

#include "common/config_values.h"

#include <gtest/gtest.h>

namespace {

// Feeds text as it may stand in a configuration file to the value parsers and path helpers, mostly
// from tables of input and expected result. The number and Yes/No parsers report success through
// their return value and the value through a reference, and both are checked even when parsing
// fails. The path helpers return a string held to a length limit, here 79.
TEST(ConfigValues, YesNo) {
    struct Row {
        const char *text;
        bool ok, value;
    } rows[] = {
        {"Yes", true, true}, {"yes", true, true}, {"NO", true, false},    {"Yes ", false, false},
        {"Y", false, false}, {"", false, false},  {"No x", false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        // Starts as the opposite of the expected value, so a parser that leaves it alone fails the
        // row. Rejected texts such as "Yes " must therefore store false, not just return false.
        bool value = !row.value;
        EXPECT_EQ(row.ok, qv::ParseYesNo(row.text, value));
        EXPECT_EQ(row.value, value);
    }
}

TEST(ConfigValues, Numbers) {
    struct Row {
        const char *text;
        bool ok16;
        uint16_t v16;
        bool ok32;
        uint32_t v32;
    } rows[] = {
        {"72", true, 72, true, 72},
        {"\t 5kb", true, 5, true, 5},
        {"65535", true, 65535, true, 65535},
        {"65536", false, 0, true, 65536},
        {"4294967295", false, 0, true, 4294967295u},
        {"4294967296", false, 0, false, 0},
        {"99999999999999999999999", false, 0, false, 0},
        {"abc", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"-1", false, 0, false, 0},
        {"+1", false, 0, false, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        // 99 appears in no row, so an untouched result shows. A failed parse has to store 0:
        // "65536" gives 0 in the 16-bit variable and 65536 in the 32-bit one.
        uint16_t v16 = 99;
        uint32_t v32 = 99;
        EXPECT_EQ(row.ok16, qv::ParseUnsigned16(row.text, v16));
        EXPECT_EQ(row.v16, v16);
        EXPECT_EQ(row.ok32, qv::ParseUnsigned32(row.text, v32));
        EXPECT_EQ(row.v32, v32);
    }
}

TEST(ConfigValues, Directory) {
    // These lengths sit around the limit of 79: 78 characters leave room for the added separator,
    // 79 fill the limit and get none, and 90 are cut to 79.
    std::string d78(78, 'd'), d79(79, 'd'), d90(90, 'd');
    struct Row {
        std::string text, stored;
    } rows[] = {
        {"/fido/in", "/fido/in/"},
        {"/fido/in/", "/fido/in/"},
        {"c:\\fido\\in\\", "c:\\fido\\in\\"},
        {"", ""},
        {d78, d78 + "/"},
        {d79, d79},
        {d90, d79},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.stored, qv::DirectoryValue(row.text, 79));
    }
}

TEST(ConfigValues, PathInProgramDir) {
    EXPECT_EQ("/opt/fido/quorvale.cfg", qv::PathInProgramDir("quorvale.cfg", "/opt/fido/", 79));
    EXPECT_EQ("./quorvale.cfg", qv::PathInProgramDir("./quorvale.cfg", "/opt/fido/", 79));
    EXPECT_EQ("c:\\x.cfg", qv::PathInProgramDir("c:\\x.cfg", "/opt/fido/", 79));
    // The folder counts towards the limit: 5 characters of "/opt/" and 100 of the name make 105,
    // cut to 79.
    std::string longName(100, 'n');
    EXPECT_EQ(79u, qv::PathInProgramDir(longName, "/opt/", 79).size());
    EXPECT_EQ(3u, qv::LastPathSeparator("a/b\\c"));
    EXPECT_TRUE(qv::EndsWithPathSeparator("a\\"));
    EXPECT_FALSE(qv::HasPathSeparator("name"));
}

}  // namespace
