// list_fixture.h - a gateway run with one list file in a temporary folder:
// writing the list file and its templates, loading it, messages from a
// sender, and the SOUP reply messages the lists wrote.

#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/gateway_run.h"
#include "frame/import_message.h"
#include "frame/reply_files.h"
#include "lists/load_list_config.h"
#include "support/soup_replies.h"
#include "support/test_support.h"

namespace qvtest {

struct ListFixture : testing::Test {
    TempDir tmp;
    qv::GatewayRun run;
    std::string listPath;

    void SetUp() override {
        std::filesystem::create_directory(tmp / "soup");
        run.config.SoupDir = tmp / "soup/";
        run.programDir = tmp.path();
        listPath = tmp / "demo.cfg";
        for (const char *name : {"SubscribeInfo", "Welcome", "GoodBye", "PasswordInfo",
                                 "NewPassword", "ReadOnly", "BlackList"})
            WriteFile(tmp / (std::string(name) + ".txt"), std::string(name) + " @YOURADDRESS@\n");
    }

    // The settings every list of these tests has, then `extra` settings and
    // the user section `users` (after a "ListUsers" line).
    static std::string Settings(const std::string &extra = "") {
        return "ListName Demo List\nListAddress demo@lists.example\nSubscribeInfo "
               "SubscribeInfo.txt\nWelcome Welcome.txt\nGoodBye GoodBye.txt\nPasswordInfo "
               "PasswordInfo.txt\nNewPassword NewPassword.txt\nReadOnly ReadOnly.txt\nBlackList "
               "BlackList.txt\n" +
               extra;
    }
    void WriteList(const std::string &extra, const std::string &users) {
        WriteFile(listPath, Settings(extra) + "ListUsers\n" + users);
    }
    // Loads the list file; the stderr warnings go to `warnings`.
    qv::MailList &Load(std::string *warnings = nullptr) {
        testing::internal::CaptureStderr();
        bool added = qv::LoadListConfig(run.lists, {run.programDir, run.options.test}, listPath);
        std::string err = testing::internal::GetCapturedStderr();
        if (warnings) *warnings = err;
        EXPECT_TRUE(added) << err;
        qv::RotateReplyFile(run, qv::ReplyKind::Mail);
        return run.lists.lists.back();
    }
    static qv::ImportMessage Message(const std::string &from, const std::string &subject,
                                     const std::string &name = "") {
        qv::ImportMessage msg;
        msg.senderAddress = from;
        msg.senderName = name.empty() ? from : name;
        msg.recipientAddress = "demo@lists.example";
        msg.subject = subject;
        msg.messageId = "m1@example.org";
        return msg;
    }
    std::vector<std::string> Replies() { return SoupReplyMessages(tmp / "soup/"); }
    std::string ListFile() { return ReadFile(listPath); }
};

// One member record as the list file holds it.
inline std::string Record(const std::string &address, const std::string &name, int status,
                          const std::string &password = "", char marker = '+') {
    return std::string(1, marker) + "\n" + address + "\n" + name + "\n" + std::to_string(status) +
           "\n" + password + "\n";
}

}  // namespace qvtest
