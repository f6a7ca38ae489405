// list_command.cpp - subscribe, unsubscribe and changepass.

#include "lists/list_command.h"

#include <new>

#include "common/crc32.h"
#include "common/limits.h"
#include "common/text.h"
#include "lists/list_file_writer.h"
#include "lists/list_members.h"
#include "lists/list_reply.h"
#include "lists/mail_list.h"

namespace qv {

namespace {

// The command's work on one list file.
struct CommandWork {
    ListSession &session;
    GatewayRun &run;
    MailList &list;
    // The caller's own object, not a copy: the password HandleListCommand sets in it is what
    // ChangeUser appends and what the reply is built from.
    ListUser &user;
    ListFileWriter &writer;

    // "! <message> <list file>"
    void Say(const char *message) { logprintf(run.log, "! %s %s\n", message, list.file.c_str()); }
};

// Appends the record first and indexes it second, so the index never points at a record that was
// not written. False means nothing was appended and the caller sends no reply.
bool AddUser(CommandWork &w) {
    int64_t offset = 0;
    if (!w.writer.Open() || !w.writer.Append(w.user, offset)) {
        w.Say("unable to add new user to");
        return false;
    }
    w.session.Changed(w.list);
    try {
        w.list.index[ListLetterIndex(w.user.address)].push_back(
            UserIndexNode{Crc32(w.user.address), offset});
        w.list.userCount++;
    } catch (const std::bad_alloc &) {
        // The record is already in the file, so the result stays true; the index and userCount
        // just lack this member for the rest of the run.
        logprintf(w.run.log,
                  "! not enough memory for new user; changes will become\n"
                  "  effective only upon next program invocation\n");
    }
    return true;
}

// Opens the file and checks the member's record; false after the message.
bool OpenChecked(CommandWork &w, const UserIndexNode &node, const char *failure) {
    if (!w.writer.Open()) {
        w.Say(failure);
        return false;
    }
    switch (w.writer.Check(node.offset, w.user.address)) {
        case ListRecordCheck::Good:
            return true;
        case ListRecordCheck::NotAsIndexed:
            w.Say("internal consistency error in file");
            return false;
        case ListRecordCheck::ReadError:
            // A failed read proves nothing about the record, so it gets the caller's own failure
            // message rather than the consistency one.
            break;
    }
    w.Say(failure);
    return false;
}

// The marker in the file is overwritten before the index entry goes, so a failed write leaves the
// member in both. Checking the record first keeps a stale offset from putting "*" over some other
// byte.
bool RemoveUser(CommandWork &w, const ListUserPlace &place) {
    auto &chain = w.list.index[place.chain];
    const char *failure = "unable to delete user from";
    if (!OpenChecked(w, chain[place.position], failure)) return false;
    if (!w.writer.MarkDeleted(chain[place.position].offset)) {
        w.Say(failure);
        return false;
    }
    w.session.Changed(w.list);
    chain.erase(chain.begin() + static_cast<long>(place.position));
    w.list.userCount--;
    return true;
}

// The new record is on the disk before the old one is marked deleted (the
// session does that after its next sync): a crash between the two leaves
// the member twice, never not at all.
bool ChangeUser(CommandWork &w, const ListUserPlace &place) {
    // Copied by value because Append may complete a cut-off record and push it onto this same
    // chain, which can move the elements and would leave a reference dangling.
    const UserIndexNode old = w.list.index[place.chain][place.position];
    const char *failure = "unable to change user data in";
    if (!OpenChecked(w, old, failure)) return false;
    int64_t offset = 0;
    if (!w.writer.Append(w.user, offset)) {
        w.Say(failure);
        return false;
    }
    w.session.MarkDeletedLater(w.list, old.offset);
    // A completed record may have joined the chain behind; the place holds.
    w.list.index[place.chain][place.position].offset = offset;
    return true;
}

}  // namespace

// Runs of white space count as one separator: in "changepass  old new" word 2 is "old" and word 4
// is empty. A number below 1 matches no word and also gives an empty result.
std::string SubjectWord(std::string_view subject, int number) {
    size_t i = 0;
    for (int word = 1;; word++) {
        while (i < subject.size() && IsAsciiSpace(subject[i])) i++;
        size_t start = i;
        while (i < subject.size() && !IsAsciiSpace(subject[i])) i++;
        if (start == i) return {};
        if (word == number) return CopyCut(subject.substr(start, i - start), kMaxText);
    }
}

void HandleListCommand(ListSession &session, MailList &list, ListCommand command,
                       const ImportMessage &msg, ImportCounters &counters) {
    GatewayRun &run = session.Run();
    ListUser user;
    ListUserPlace place;
    // The place is used further down only for a member; the chain position it holds is good as
    // long as nothing is erased from that chain in between.
    bool member =
        FindListUser(session.Members(list), ListRecordText(msg.senderAddress), user, place);
    if (!member) user = NewListUser(list, msg);
    // Captures user by reference, so each reply shows the record as it stands when the reply is
    // made, including a password just changed.
    auto reply = [&](ListTemplate which) {
        SendListReply(session, list, user, which, msg, counters);
    };
    if (!member && command != ListCommand::Subscribe) return reply(ListTemplate::SubscribeInfo);
    // Tested before any command runs, so a barred member cannot unsubscribe and then join again
    // with a clean record.
    if (user.status == kListStatusBarred) return reply(ListTemplate::BlackList);
    std::string newPassword;
    // With a list password set, "changepass old new" needs "old" to equal the stored password
    // exactly, case included, and "new" to be present. Without one the words are ignored and
    // newPassword stays empty.
    if (!list.password.empty()) {
        std::string password = SubjectWord(msg.subject, 2);
        newPassword = SubjectWord(msg.subject, 3);
        if (password.empty() || (command == ListCommand::ChangePass && newPassword.empty()) ||
            password != user.password)
            return reply(ListTemplate::PasswordInfo);
    }
    CommandWork work{session, run, list, user, session.Writer(list)};
    switch (command) {
        case ListCommand::Subscribe:
            // A member who subscribes again gets the welcome without a second record being
            // written.
            if (!member && !AddUser(work)) return;
            return reply(ListTemplate::Welcome);
        case ListCommand::Unsubscribe:
            if (!RemoveUser(work, place)) return;
            return reply(ListTemplate::GoodBye);
        case ListCommand::ChangePass:
            user.password = newPassword;
            if (!ChangeUser(work, place)) return;
            return reply(ListTemplate::NewPassword);
        case ListCommand::None:
            break;
    }
}

}  // namespace qv
