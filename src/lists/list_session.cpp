// list_session.cpp - list file syncs in groups, replies after them.

#include "lists/list_session.h"

#include <algorithm>
#include <cstdio>

#include "frame/reply_files.h"
#include "lists/list_file_writer.h"
#include "lists/list_members.h"
#include "lists/list_limits.h"

namespace qv {

// Holds replies back until the list files they speak of are synced, then appends them to the mail
// reply file. Changes gather in changed_ and marks_, replies in waiting_; Flush settles the
// changed lists first and then writes the replies, leaving out those of lists that failed.
// FinishFile flushes and then announces what was written, with wrote_ and unwritten_ carrying the
// outcome to it. The constructor changes two settings of the run's mail replies, and the
// destructor puts them to their opposite values at the end.
ListSession::ListSession(GatewayRun &run) : run_(run) {
    // Replies are small and reach the disk together before their
    // announcement; a list copy hands its own blocks to the disk.
    run_.Reply(ReplyKind::Mail).batchAnnouncements = true;
    run_.Reply(ReplyKind::Mail).writebackFinished = false;
}

ListSession::~ListSession() {
    ImportCounters uncounted;
    // Runs before the two settings change, so the last replies are still finished under them.
    FinishFile(uncounted);
    run_.Reply(ReplyKind::Mail).batchAnnouncements = false;
    run_.Reply(ReplyKind::Mail).writebackFinished = true;
}

void ListSession::Changed(MailList &list) {
    // Done even when the list is already in changed_, because its header may have been made since
    // the previous change.
    std::erase_if(bcc_, [&](const Bcc &b) { return b.list == &list; });
    if (std::find(changed_.begin(), changed_.end(), &list) == changed_.end())
        changed_.push_back(&list);
}

bool ListSession::FinishFile(ImportCounters &counters) {
    Flush(counters);
    // Read after Flush, which can set it too, and then cleared, so a failure counts against one
    // message file only.
    bool complete = !unwritten_;
    unwritten_ = false;
    if (!wrote_) return complete;
    wrote_ = false;
    // The reply file reaches the disk, gets its final name and its REPLIES
    // line, and REPLIES reaches the disk.
    if (!RotateReplyFile(run_, ReplyKind::Mail) || !SyncReplyIndex(run_)) {
        logprintf(run_.log, "Error writing to %sREPLIES\n", run_.config.SoupDir.c_str());
        return false;
    }
    return complete;
}

// The reference holds until the header of another list is asked for or this list changes.
const std::string &ListSession::BccHeader(MailList &list, size_t &addresses) {
    if (bcc_.empty() || bcc_.front().list != &list) {
        // One list's header is kept at a time: memory for the largest list.
        bcc_.clear();
        Bcc made{&list, {}, 0};
        made.header = ListBccHeader(list, run_.log, made.addresses);
        bcc_.push_back(std::move(made));
    }
    addresses = bcc_.front().addresses;
    return bcc_.front().header;
}

void ListSession::MarkDeletedLater(MailList &list, int64_t offset) {
    // Flush settles only lists in changed_ and then clears all marks, so a mark without this call
    // would be lost.
    Changed(list);
    marks_.emplace_back(&list, offset);
}

ListSession::OpenList &ListSession::Open(MailList &list) {
    for (auto &open : open_)
        if (open->list == &list) return *open;
    // Each entry is allocated on its own, so references from Members and Writer stay good when
    // open_ grows.
    open_.push_back(std::make_unique<OpenList>(list, run_.log));
    return *open_.back();
}

ListUserFile &ListSession::Members(MailList &list) { return Open(list).members; }

ListFileWriter &ListSession::Writer(MailList &list) { return Open(list).writer; }

const std::string *ListSession::HeldTemplate(const std::string &path) const {
    for (const auto &[held, text] : templates_)
        if (held == path) return &text;
    return nullptr;
}

void ListSession::HoldTemplate(const std::string &path, const std::string &text) {
    // A text that does not fit is left out, but a smaller one may still be held later.
    if (templateBytes_ + text.size() > kMaxHeldTemplateBytes) return;
    templateBytes_ += text.size();
    templates_.emplace_back(path, text);
}

bool ListSession::Settle(MailList &list) {
    ListFileWriter &writer = Writer(list);
    // The first sync puts new records on the disk before any old one is marked. A crash in between
    // leaves both records, not neither.
    if (!writer.Open() || !writer.Sync()) return false;
    bool marked = false;
    for (const auto &[in, offset] : marks_) {
        if (in != &list) continue;
        if (!writer.MarkDeleted(offset)) return false;
        marked = true;
    }
    return !marked || writer.Sync();
}

void ListSession::Queue(MailList &list, std::string message, std::string verboseLine,
                        ImportCounters &counters) {
    // The size is taken before the message is moved away. Verbose lines do not count towards the
    // byte limit.
    waitingBytes_ += message.size();
    waiting_.push_back({&list, std::move(message), std::move(verboseLine)});
    // Tested after the reply is added, so the one that reaches a limit is written in the same
    // flush.
    if (waiting_.size() >= kMaxWaitingReplies || waitingBytes_ >= kMaxWaitingReplyBytes)
        Flush(counters);
}

void ListSession::Flush(ImportCounters &counters) {
    std::vector<MailList *> failed;
    for (MailList *list : changed_) {
        if (Settle(*list)) continue;
        failed.push_back(list);
        unwritten_ = true;
        // Counts the replies for the message only; they are skipped in the loop below.
        unsigned long dropped = static_cast<unsigned long>(std::count_if(
            waiting_.begin(), waiting_.end(), [&](const Waiting &w) { return w.list == list; }));
        logprintf(run_.log, "! error syncing %s; %lu replies to its commands are not sent\n",
                  list->file.c_str(), dropped);
    }
    // Failed lists are cleared as well, so neither their sync nor their marks are tried again;
    // unwritten_ keeps the failure for FinishFile.
    changed_.clear();
    marks_.clear();
    for (Waiting &w : waiting_) {
        if (std::find(failed.begin(), failed.end(), w.list) != failed.end()) continue;
        // A failed append loses this reply only; the later ones are still tried.
        if (!AppendReplyMessage(run_, ReplyKind::Mail, w.message)) {
            unwritten_ = true;
            continue;
        }
        wrote_ = true;
        counters.reply++;
        if (run_.options.verbose) {
            std::fputs("\r", stderr);
            logprintf(run_.log, "%s\n", w.verboseLine.c_str());
        }
    }
    waiting_.clear();
    waitingBytes_ = 0;
}

}  // namespace qv
