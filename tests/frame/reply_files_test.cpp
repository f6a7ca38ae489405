// reply_files_test.cpp - SOUP reply file rotation with SeparateMSG Yes and
// No, the length-prefixed records and an unwritable REPLIES.

#include "frame/reply_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/gateway_run.h"
#include "support/test_support.h"

namespace {

using qv::ReplyFileState;
using qv::ReplyKind;

std::string Record(const std::string &message) {
    auto n = static_cast<uint32_t>(message.size());
    std::string out;
    out.push_back(static_cast<char>(n >> 24));
    out.push_back(static_cast<char>(n >> 16));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n));
    return out + message;
}

struct ReplyFixture : testing::Test {
    qvtest::TempDir tmp;
    qv::GatewayRun run;
    void SetUp() override { run.config.SoupDir = tmp.path(); }
    void StartCommand() {
        qv::RotateReplyFile(run, ReplyKind::Mail);
        qv::RotateReplyFile(run, ReplyKind::News);
    }
    void EndCommand() { StartCommand(); }
};

TEST_F(ReplyFixture, SeparateFilesEachAnnounced) {
    run.config.SeparateMSG = true;
    StartCommand();
    EXPECT_EQ(tmp / "MAIL0000.MSG", run.Reply(ReplyKind::Mail).fileName);
    EXPECT_EQ(tmp / "NEWS0000.MSG", run.Reply(ReplyKind::News).fileName);
    EXPECT_FALSE(qvtest::FileExists(tmp / "MAIL0000.MSG"));  // assigned, not created
    const char *messages[] = {"To: a@b\n\none\n", "To: c@d\n\ntwo\n", "To: e@f\n\n"};
    for (const char *m : messages) ASSERT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, m));
    EndCommand();
    EXPECT_EQ(Record(messages[0]), qvtest::ReadFile(tmp / "MAIL0000.MSG"));
    EXPECT_EQ(Record(messages[1]), qvtest::ReadFile(tmp / "MAIL0001.MSG"));
    EXPECT_EQ(Record(messages[2]), qvtest::ReadFile(tmp / "MAIL0002.MSG"));
    EXPECT_FALSE(qvtest::FileExists(tmp / "MAIL0003.MSG"));
    EXPECT_EQ("MAIL0000\tmail\tbn\nMAIL0001\tmail\tbn\nMAIL0002\tmail\tbn\n",
              qvtest::ReadFile(tmp / "REPLIES"));
}

TEST_F(ReplyFixture, OneFilePerKindWithoutSeparate) {
    run.config.SeparateMSG = false;
    StartCommand();
    std::string big(70000, 'x');  // lengths above 16 bits keep all four bytes
    ASSERT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, "A\n\n1\n"));
    ASSERT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, big));
    EXPECT_FALSE(qvtest::FileExists(tmp / "REPLIES"));
    EndCommand();
    EXPECT_EQ(Record("A\n\n1\n") + Record(big), qvtest::ReadFile(tmp / "MAIL0000.MSG"));
    EXPECT_EQ("MAIL0000\tmail\tbn\n", qvtest::ReadFile(tmp / "REPLIES"));
    EXPECT_FALSE(qvtest::FileExists(tmp / "NEWS0000.MSG"));
}

TEST_F(ReplyFixture, NewsAndExistingFilesAndAppendToReplies) {
    run.config.SeparateMSG = true;
    qvtest::WriteFile(tmp / "NEWS0000.MSG", "old");
    qvtest::WriteFile(tmp / "REPLIES", "NEWS0000\tnews\tBn\n");
    StartCommand();
    ASSERT_TRUE(qv::AppendReplyMessage(run, ReplyKind::News, "N\n\nb\n"));
    EXPECT_EQ("NEWS0000\tnews\tBn\nNEWS0001\tnews\tBn\n", qvtest::ReadFile(tmp / "REPLIES"));
    EXPECT_EQ(tmp / "NEWS0002.MSG", run.Reply(ReplyKind::News).fileName);
}

TEST_F(ReplyFixture, NextFileIsTheFirstFreeNameAcrossGaps) {
    // The search goes on from the current file; the names it passes over
    // are the ones a search from MAIL0000 would find taken.
    run.config.SeparateMSG = true;
    for (const char *name : {"MAIL0000.MSG", "MAIL0002.MSG", "MAIL0003.MSG", "MAIL0005.MSG"})
        qvtest::WriteFile(tmp / name, "old");
    StartCommand();
    std::vector<std::string> used;
    for (int i = 0; i < 3; i++) {
        used.push_back(run.Reply(ReplyKind::Mail).fileName);
        ASSERT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, "To: a@b\n\nx\n"));
    }
    EXPECT_EQ((std::vector<std::string>{tmp / "MAIL0001.MSG", tmp / "MAIL0004.MSG",
                                        tmp / "MAIL0006.MSG"}),
              used);
    EXPECT_EQ(tmp / "MAIL0007.MSG", run.Reply(ReplyKind::Mail).fileName);
}

TEST_F(ReplyFixture, NamesWhoseTemporaryFilesAreTakenArePassedOver) {
    // The temporary files a killed import left (only the export clears
    // them) keep their bytes, however many there are; the messages go to
    // the next free name.
    run.config.SeparateMSG = true;
    for (int n = 0; n < 40; n++) {
        char name[16];
        std::snprintf(name, sizeof name, "MAIL%04X.QVT", n);
        qvtest::WriteFile(tmp / name, "not ours");
    }
    StartCommand();
    ASSERT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, "To: a@b\n\nx\n"));
    EXPECT_EQ("not ours", qvtest::ReadFile(tmp / "MAIL0000.QVT"));
    EXPECT_EQ("not ours", qvtest::ReadFile(tmp / "MAIL0027.QVT"));
    EXPECT_FALSE(qvtest::FileExists(tmp / "MAIL0000.MSG"));
    EXPECT_EQ(Record("To: a@b\n\nx\n"), qvtest::ReadFile(tmp / "MAIL0028.MSG"));
    EXPECT_EQ("MAIL0028\tmail\tbn\n", qvtest::ReadFile(tmp / "REPLIES"));
}

TEST_F(ReplyFixture, FailedWriterLeavesNoRecord) {
    run.config.SeparateMSG = false;
    StartCommand();
    ASSERT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, "ok\n"));
    EXPECT_FALSE(qv::AppendReplyMessage(run, ReplyKind::Mail, [](std::FILE *f) {
        std::fputs("half", f);
        return false;
    }));
    EXPECT_EQ(1u, run.Reply(ReplyKind::Mail).pendingCount);
    // Not announced yet: still under its temporary name.
    EXPECT_EQ(Record("ok\n"), qvtest::ReadFile(tmp / "MAIL0000.QVT"));
    EXPECT_FALSE(qvtest::FileExists(tmp / "MAIL0000.MSG"));
}

// A writer may keep the file open from message to message: each message
// is on the disk's way whole when the next begins, a failed one leaves no
// record, and the file is closed before it is announced, so the next
// command's messages go to a new file.
TEST(ReplyFiles, KeptOpenOrNotTheFileHoldsTheSameRecords) {
    for (bool keepOpen : {false, true}) {
        SCOPED_TRACE(keepOpen ? "kept open" : "opened per message");
        qvtest::TempDir tmp;
        qv::GatewayRun run;
        run.config.SoupDir = tmp.path();
        run.config.SeparateMSG = false;
        run.Reply(ReplyKind::Mail).keepOpen = keepOpen;
        qv::RotateReplyFile(run, ReplyKind::Mail);
        std::string big(70000, 'b');
        ASSERT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, "one\n"));
        EXPECT_EQ(Record("one\n"), qvtest::ReadFile(tmp / "MAIL0000.QVT"));
        EXPECT_FALSE(qv::AppendReplyMessage(run, ReplyKind::Mail, [](std::FILE *f) {
            std::fputs("half", f);
            return false;
        }));
        ASSERT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, big));
        EXPECT_EQ(Record("one\n") + Record(big), qvtest::ReadFile(tmp / "MAIL0000.QVT"));
        ASSERT_TRUE(qv::RotateReplyFile(run, ReplyKind::Mail));
        EXPECT_FALSE(run.Reply(ReplyKind::Mail).open);
        ASSERT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, "two\n"));
        ASSERT_TRUE(qv::RotateReplyFile(run, ReplyKind::Mail));
        EXPECT_EQ(Record("one\n") + Record(big), qvtest::ReadFile(tmp / "MAIL0000.MSG"));
        EXPECT_EQ(Record("two\n"), qvtest::ReadFile(tmp / "MAIL0001.MSG"));
        EXPECT_FALSE(qvtest::FileExists(tmp / "MAIL0000.QVT"));
        EXPECT_EQ("MAIL0000\tmail\tbn\nMAIL0001\tmail\tbn\n", qvtest::ReadFile(tmp / "REPLIES"));
    }
}

TEST_F(ReplyFixture, FilesGetTheirNamesWhenAnnouncedAndLeftoversAreCleared) {
    run.config.SeparateMSG = true;
    for (ReplyFileState &state : run.replies) state.batchAnnouncements = true;
    qvtest::WriteFile(tmp / "NEWS0007.QVT", "left by a killed run");
    qvtest::WriteFile(tmp / "MAIL0001.MSG", "sent earlier, still listed");
    qvtest::WriteFile(tmp / "NOTES.QVT", "not ours");
    qv::RemoveStaleReplyFiles(run);
    EXPECT_FALSE(qvtest::FileExists(tmp / "NEWS0007.QVT"));
    EXPECT_TRUE(qvtest::FileExists(tmp / "NOTES.QVT"));
    StartCommand();
    for (const char *m : {"a\n", "b\n", "c\n"})
        ASSERT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, m));
    EXPECT_TRUE(qv::ReplyMessagesPending(run));
    EXPECT_FALSE(qvtest::FileExists(tmp / "REPLIES"));
    EXPECT_TRUE(qvtest::FileExists(tmp / "MAIL0002.QVT"));
    ASSERT_TRUE(qv::RotateReplyFile(run, ReplyKind::Mail));
    EXPECT_FALSE(qv::ReplyMessagesPending(run));
    EXPECT_EQ("MAIL0000\tmail\tbn\nMAIL0002\tmail\tbn\nMAIL0003\tmail\tbn\n",
              qvtest::ReadFile(tmp / "REPLIES"));
    EXPECT_EQ(Record("c\n"), qvtest::ReadFile(tmp / "MAIL0003.MSG"));
    EXPECT_FALSE(qvtest::FileExists(tmp / "MAIL0003.QVT"));
    EXPECT_TRUE(qv::SyncReplyIndex(run));
}

TEST_F(ReplyFixture, UnwritableRepliesIsReportedAndCountReset) {
    run.config.SeparateMSG = false;
    StartCommand();
    ASSERT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, "m\n"));
    std::filesystem::create_directory(tmp / "REPLIES");  // cannot be opened for appending
    testing::internal::CaptureStderr();
    qv::RotateReplyFile(run, ReplyKind::Mail);
    EXPECT_EQ("Error: can't append to " + tmp / "REPLIES" + "\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(0u, run.Reply(ReplyKind::Mail).pendingCount);
    EXPECT_EQ(tmp / "MAIL0001.MSG", run.Reply(ReplyKind::Mail).fileName);
}

TEST_F(ReplyFixture, MissingSoupDirCountsNothing) {
    run.config.SoupDir = tmp / "none/";
    StartCommand();
    EXPECT_FALSE(qv::AppendReplyMessage(run, ReplyKind::Mail, "m\n"));
    EXPECT_EQ(0u, run.Reply(ReplyKind::Mail).pendingCount);
}

TEST_F(ReplyFixture, NeverWritesThroughAPlantedLink) {
    run.config.SeparateMSG = false;
    StartCommand();
    const std::string target = tmp / "elsewhere";
    // A link planted under the name the next reply file takes, dangling or
    // pointing at a file: neither is followed, nothing is written through
    // it.  The messages go to the file's temporary name, and the file is
    // not announced under a name the link holds.
    std::filesystem::create_symlink(target, tmp / "MAIL0000.MSG");
    EXPECT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, "Subject: x\n\nbody\n"));
    EXPECT_FALSE(qvtest::FileExists(target));
    qvtest::WriteFile(target, "kept");
    EXPECT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, "Subject: x\n\nbody\n"));
    EXPECT_FALSE(qv::RotateReplyFile(run, ReplyKind::Mail));
    EXPECT_EQ("kept", qvtest::ReadFile(target));
    EXPECT_FALSE(qvtest::FileExists(tmp / "REPLIES"));
    // A link planted under the temporary name is not followed either.
    std::filesystem::create_symlink(target, run.Reply(ReplyKind::Mail).tempName);
    EXPECT_TRUE(qv::AppendReplyMessage(run, ReplyKind::Mail, "Subject: y\n\nbody\n"));
    EXPECT_EQ("kept", qvtest::ReadFile(target));
    // A name that only a dangling link holds is not offered as free.
    std::filesystem::create_symlink(tmp / "gone", tmp / "NEWS0000.MSG");
    qv::ReplyFileState &news = run.Reply(ReplyKind::News);
    news = {};
    qv::RotateReplyFile(run, ReplyKind::News);
    EXPECT_EQ(tmp / "NEWS0001.MSG", news.fileName);
}

}  // namespace
