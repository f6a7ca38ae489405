// soup_index_test.cpp - AREAS and REPLIES lines, format letters and kinds,
// genfname numbering.

#include "common/soup_index.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using qv::SoupFormat;
using qv::SoupKind;

// Follows the index lines of a SOUP folder through reading, splitting, classifying and writing.
// ReadSoupIndexLine takes a line from the file, SplitSoupIndexLine cuts it into three fields, and
// ClassifySoupArea derives format and kind from the second and third. In the other direction
// genfname picks a free file number, a Format function turns it into a line, and
// AppendSoupIndexLine adds that to the index.
TEST(SoupIndex, SplitsAtTheFirstTwoTabs) {
    qv::SoupIndexLine line;
    ASSERT_TRUE(qv::SplitSoupIndexLine("0000001\tcomp.lang.c\tun\n", line));
    EXPECT_EQ("0000001", line.prefix);
    EXPECT_EQ("comp.lang.c", line.second);
    EXPECT_EQ("un", line.encoding);

    // A third TAB belongs to the encoding field; empty fields are fields.
    ASSERT_TRUE(qv::SplitSoupIndexLine("\t\tbn\tx\r\n", line));
    EXPECT_EQ("", line.prefix);
    EXPECT_EQ("", line.second);
    EXPECT_EQ("bn\tx", line.encoding);

    // Fewer than two TABs make a line invalid, whether blanks stand in their place or one is
    // missing. The caller's struct must keep its old content then.
    for (const char *bad : {"", "00000001 Email bn\n", "00000001\tEmail bn\n"}) {
        SCOPED_TRACE(bad);
        qv::SoupIndexLine keep{"p", "s", "e"};
        EXPECT_FALSE(qv::SplitSoupIndexLine(bad, keep));
        EXPECT_EQ("p", keep.prefix);
    }
}

TEST(SoupIndex, FormatLettersAndKinds) {
    struct Case {
        const char *line;
        bool known;
        char letter;
        SoupKind kind;
    };
    // The first character of the encoding selects the format and decides whether the line is
    // known. For 'b' and 'B' the kind comes from "Email" in the second field, else from the third
    // character. Without a third character the two differ: "Bn" is news, "b" is mail.
    const Case cases[] = {
        {"0000001\tcomp.lang.c\tun\n", true, 'u', SoupKind::News},
        {"0000001\tEmail\tun\n", true, 'u', SoupKind::Mail},
        {"00000002\tinbox\tmn\n", true, 'm', SoupKind::Mail},
        {"00000002\tinbox\tMn\n", true, 'M', SoupKind::Mail},
        {"00000003\tEmail\tbn\n", true, 'b', SoupKind::Mail},
        {"00000004\tde.comm.misc\tBn\n", true, 'B', SoupKind::News},
        {"00000004\tde.comm.misc\tBnm\n", true, 'B', SoupKind::Mail},  // third character
        {"00000004\tEMAIL\tBn\n", true, 'B', SoupKind::Mail},          // "Email" in any case
        {"00000005\tlist\tbnn\n", true, 'b', SoupKind::News},
        {"00000005\tEmail\tbnn\n", true, 'b', SoupKind::Mail},  // "Email" wins over "n"
        {"00000006\tlist\tbn?\n", true, 'b', SoupKind::Mail},
        {"00000006\tlist\tb\n", true, 'b', SoupKind::Mail},
        {"00000007\tx\tin\n", false, 0, SoupKind::Mail},
        {"00000007\tx\t\n", false, 0, SoupKind::Mail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        qv::SoupIndexLine line;
        ASSERT_TRUE(qv::SplitSoupIndexLine(c.line, line));
        SoupFormat format{};
        SoupKind kind{};
        ASSERT_EQ(c.known, qv::ClassifySoupArea(line, format, kind));
        // For an unknown format the outputs mean nothing, so they are not compared.
        if (!c.known) continue;
        EXPECT_EQ(c.letter, static_cast<char>(format));
        EXPECT_EQ(c.kind, kind);
    }
}

TEST(SoupIndex, LineFormsAsWritten) {
    // AREAS numbers are padded to eight hexadecimal digits, so 0xABCD is written 0000ABCD. REPLIES
    // names have four digits behind MAIL or NEWS, which 0xFFFF fills completely.
    EXPECT_EQ("00000003\tEmail\tbn\n", qv::FormatAreasMailLine(3));
    EXPECT_EQ("0000ABCD\tcomp.lang.c\tBn\n", qv::FormatAreasNewsLine(0xABCD, "comp.lang.c"));
    EXPECT_EQ("MAIL0000\tmail\tbn\n", qv::FormatRepliesLine(SoupKind::Mail, 0));
    EXPECT_EQ("NEWS001F\tnews\tBn\n", qv::FormatRepliesLine(SoupKind::News, 0x1F));
    EXPECT_EQ("MAILFFFF\tmail\tbn\n", qv::FormatRepliesLine(SoupKind::Mail, 0xFFFF));
}

TEST(SoupIndex, ReadsWholeLinesAndCutsLongOnes) {
    qvtest::TempDir dir;
    std::string longArea(300, 'a');
    qvtest::WriteFile(dir / "AREAS",
                      "00000000\t" + longArea + "\tBn\n00000001\tEmail\tbn\r\nlast-without-lf");
    FILE *file = std::fopen((dir / "AREAS").c_str(), "rb");
    ASSERT_NE(nullptr, file);
    std::string line;
    ASSERT_TRUE(qv::ReadSoupIndexLine(file, 254, line));
    EXPECT_EQ(254u, line.size());
    // The limit of 254 counts the whole line: 8 digits and a TAB take 9, which leaves 245 of the
    // 300 letters.
    EXPECT_EQ("00000000\t" + longArea.substr(0, 245), line);
    // The rest of the long line was skipped, not taken as a line of its own.
    ASSERT_TRUE(qv::ReadSoupIndexLine(file, 254, line));
    EXPECT_EQ("00000001\tEmail\tbn", line);
    ASSERT_TRUE(qv::ReadSoupIndexLine(file, 254, line));
    EXPECT_EQ("last-without-lf", line);
    EXPECT_FALSE(qv::ReadSoupIndexLine(file, 254, line));
    std::fclose(file);
}

TEST(SoupIndex, GenfnameTakesTheFirstFreeNumber) {
    qvtest::TempDir dir;
    std::string name;
    // Everything after the last separator of the path is not used.
    EXPECT_EQ(0, qv::genfname(dir / "AREAS", "MSG", name));
    EXPECT_EQ(dir / "00000000.MSG", name);
    qvtest::WriteFile(dir / "00000000.MSG", "");
    qvtest::WriteFile(dir / "00000001.MSG", "");
    qvtest::WriteFile(dir / "00000003.MSG", "");
    // Numbers 0, 1 and 3 are taken, so the gap at 2 is filled rather than counting on from the
    // highest. The extension is part of the name, which is why TMP still starts at 0.
    EXPECT_EQ(2, qv::genfname(dir.path(), "MSG", name));
    EXPECT_EQ(dir / "00000002.MSG", name);
    EXPECT_EQ(0, qv::genfname(dir.path(), "TMP", name));
    EXPECT_EQ(dir / "00000000.TMP", name);
    // A DOS-style path keeps its directory part up to the last backslash.
    EXPECT_EQ(0, qv::genfname("C:\\NO\\SUCH\\SOUP\\x", "MSG", name));
    EXPECT_EQ("C:\\NO\\SUCH\\SOUP\\00000000.MSG", name);
}

TEST(SoupIndex, NewRunAppendsBehindUnprocessedLines) {
    qvtest::TempDir dir;
    std::string name;
    for (int run = 0; run < 2; run++) {
        long number = qv::genfname(dir.path(), "MSG", name);
        ASSERT_EQ(run, number);
        // Creating the file is what takes the number: the second run finds 00000000.MSG present
        // and moves on to 1. Its index line must then land behind the first one, not replace it.
        qvtest::WriteFile(name, "");
        ASSERT_TRUE(qv::AppendSoupIndexLine(dir / "AREAS", qv::FormatAreasMailLine(number)));
    }
    EXPECT_EQ("00000000\tEmail\tbn\n00000001\tEmail\tbn\n", qvtest::ReadFile(dir / "AREAS"));
    EXPECT_FALSE(qv::AppendSoupIndexLine(dir / "missing/AREAS", "x\n"));
}

}  // namespace
