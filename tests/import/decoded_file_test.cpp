// decoded_file_test.cpp - a decoded file is written under a temporary name
// and appears under its own name only complete; names held by anything
// else, links included, are never written through.

#include "import/decoded_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "import/attachment_names.h"
#include "import/temp_names.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

size_t FilesIn(const std::string &dir) {
    size_t n = 0;
    for (const auto &e : fs::directory_iterator(dir)) n += e.exists() || e.is_symlink();
    return n;
}

TEST(DecodedFile, AppearsUnderItsNameOnlyWhenComplete) {
    qvtest::TempDir tmp;
    qv::DecodedFile file;
    ASSERT_EQ(qv::DecodedFile::CreateResult::Created, file.Create(tmp / "NOTE.TXT"));
    const unsigned char bytes[] = {'h', 'i'};
    ASSERT_TRUE(file.Write(bytes, sizeof bytes));
    EXPECT_FALSE(qvtest::FileExists(tmp / "NOTE.TXT"));
    EXPECT_TRUE(qvtest::FileExists(tmp / "00000000.QVD"));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ("hi", qvtest::ReadFile(tmp / "NOTE.TXT"));
    EXPECT_EQ(1u, FilesIn(tmp.path()));
    // The next file leaves the completed one alone.
    ASSERT_EQ(qv::DecodedFile::CreateResult::Created, file.Create(tmp / "OTHER.TXT"));
    file.Remove();
    EXPECT_EQ(1u, FilesIn(tmp.path()));
    EXPECT_EQ("hi", qvtest::ReadFile(tmp / "NOTE.TXT"));
}

TEST(DecodedFile, TakenNamesAndLinksAreRefused) {
    qvtest::TempDir tmp;
    fs::create_symlink(tmp / "elsewhere", tmp / "LINK.TXT");
    qv::DecodedFile file;
    EXPECT_EQ(qv::DecodedFile::CreateResult::Exists, file.Create(tmp / "LINK.TXT"));
    EXPECT_FALSE(qvtest::FileExists(tmp / "elsewhere"));
    // A name taken while the file was written: the file stays incomplete
    // and is removed, the other file is kept.
    ASSERT_EQ(qv::DecodedFile::CreateResult::Created, file.Create(tmp / "LATE.TXT"));
    qvtest::WriteFile(tmp / "LATE.TXT", "theirs");
    EXPECT_FALSE(file.Close());
    file.Remove();
    EXPECT_EQ("theirs", qvtest::ReadFile(tmp / "LATE.TXT"));
    EXPECT_EQ(2u, FilesIn(tmp.path()));
}

TEST(TempNames, OnlyTheImportsOwnNames) {
    EXPECT_TRUE(qv::IsImportTempName("0000001F.QVT"));
    EXPECT_TRUE(qv::IsImportTempName("0000001f.qvd"));
    EXPECT_FALSE(qv::IsImportTempName("0000001G.QVT"));
    EXPECT_FALSE(qv::IsImportTempName("report.QVD"));
    EXPECT_FALSE(qv::IsImportTempName("0000001F.PKT"));
    EXPECT_FALSE(qv::IsImportTempName("10000001F.QVT"));
}

TEST(AttachmentNames, StrangersNeverGetTheImportsTemporaryNames) {
    qvtest::TempDir tmp;
    qv::AttachmentNames names;
    qv::DecodedFile file;
    std::string path;
    bool renamed = false;
    for (qv::NameClaim how : {qv::NameClaim::Reserve, qv::NameClaim::Create}) {
        names.Clear();
        ASSERT_TRUE(names.Claim(how, tmp.path(), "00000001.QVD", file, path, renamed));
        EXPECT_EQ(tmp / "00000001.QV0", path);
        EXPECT_TRUE(renamed);
    }
}

TEST(AttachmentNames, ManyNamelessPartsCostNoQuadraticSearch) {
    // Three messages of 300 nameless parts each, every part reserved in the
    // first pass and created in the second, as the import does.
    qvtest::TempDir tmp;
    qv::AttachmentNames names;
    qv::DecodedFile file;
    std::string path;
    bool renamed = false;
    const int kParts = 300;
    for (int message = 0; message < 3; message++) {
        names.StartMessage();
        for (qv::NameClaim how : {qv::NameClaim::Reserve, qv::NameClaim::Create}) {
            names.Clear();
            for (int part = 0; part < kParts; part++) {
                ASSERT_TRUE(names.Claim(how, tmp.path(), "", file, path, renamed));
                char expected[16];
                std::snprintf(expected, sizeof expected, "%08X.ATT", message * kParts + part);
                ASSERT_EQ(tmp / expected, path);
                if (how == qv::NameClaim::Create) {
                    ASSERT_TRUE(file.Close());
                }
            }
        }
    }
    // Each claim tries about one name, not all the names before it.
    EXPECT_LT(names.Probes(), 3u * 2 * kParts * 2);
}

}  // namespace
