// list_session.h - ListSession: the mailing lists' share of one import run.
// Changes to list files are written at once but synced in groups: the
// replies that announce them wait here until every list file changed
// before them is synced, then they are appended to the SOUP mail reply
// file in the order they were made.  So no reply ever announces a change
// that a crash could undo, and a run of many commands does not wait for
// the disk once per command.  The import finishes each message file with
// the session before it lets go of the file, so the replies and list copies
// made from it are listed in REPLIES and on the disk first.
//
// Prints through logprintf: with "/verbose", after a carriage return on
// the console, each reply's "+ reply from ..." line as it is written;
// "! error syncing %s; %lu replies to its commands are not sent" when a
// list file cannot be synced or its waiting marks cannot be written.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/gateway_run.h"
#include "frame/import_counters.h"
#include "frame/list_records.h"
#include "lists/list_file_writer.h"
#include "lists/list_members.h"

namespace qv {

class ListSession {
  public:
    // With SeparateMSG Yes the finished reply files are announced together
    // at the end of each message file (FinishFile), not one by one.
    explicit ListSession(GatewayRun &run);
    // Finishes what is still waiting (counted nowhere: the import finishes
    // each message file's replies itself).
    ~ListSession();
    ListSession(const ListSession &) = delete;
    ListSession &operator=(const ListSession &) = delete;

    GatewayRun &Run() { return run_; }

    // `list`'s file as the run holds it open: for member lookups (read
    // only) and for changes (opened for update at the first one).  The
    // run's lists are refreshed before a session starts and stay in place
    // while it lives.
    ListUserFile &Members(MailList &list);
    ListFileWriter &Writer(MailList &list);

    // A reply template read before in this run, or nullptr; templates are
    // held up to kMaxHeldTemplateBytes in all, a template beyond that is
    // read again for each reply.
    const std::string *HeldTemplate(const std::string &path) const;
    void HoldTemplate(const std::string &path, const std::string &text);

    // `list`'s file was written and is to be synced before the next reply.
    void Changed(MailList &list);
    // The record at `offset` of `list`'s file is to be marked deleted once
    // what was written before is on the disk (the old record of a changed
    // password: the new one must be safe before the old one goes).
    void MarkDeletedLater(MailList &list, int64_t offset);
    // A finished reply (the whole message) about `list`, with its verbose
    // line; written at the next flush, which comes by itself when many
    // replies wait.
    void Queue(MailList &list, std::string message, std::string verboseLine,
               ImportCounters &counters);
    // Syncs the changed list files, then writes the waiting replies and
    // counts them in counters.reply.
    void Flush(ImportCounters &counters);
    // A list copy was appended to the SOUP replies (`written`), or could
    // not be: then the message file it came from must stay.
    void Wrote(bool written) { (written ? wrote_ : unwritten_) = true; }
    // The end of a message file: Flush, then what was written to the SOUP
    // replies for it is announced in REPLIES and put on the disk (the reply
    // file is finished here even with SeparateMSG No, so that a kill
    // cannot leave it unannounced once the message file is gone).  False
    // when a reply, a list copy or a changed list file could not be
    // written, announced or synced ("Error writing to %sREPLIES" for the
    // announcement): the message file must stay for the next run.
    bool FinishFile(ImportCounters &counters);

    // The Bcc header of `list` (list_members.h), made again only after a
    // change of its members: the postings between two commands share it.
    const std::string &BccHeader(MailList &list, size_t &addresses);

  private:
    struct Waiting {
        MailList *list;
        std::string message;
        std::string verboseLine;
    };

    // Syncs `list`'s file, marks its waiting records and syncs again.
    bool Settle(MailList &list);

    struct Bcc {
        MailList *list;
        std::string header;
        size_t addresses;
    };

    struct OpenList {
        OpenList(MailList &l, GatewayLog &log) : list(&l), members(l, log), writer(l, log) {}
        MailList *list;
        ListUserFile members;
        ListFileWriter writer;
    };
    OpenList &Open(MailList &list);

    GatewayRun &run_;
    std::vector<std::unique_ptr<OpenList>> open_;  // the lists met in this run
    std::vector<std::pair<std::string, std::string>> templates_;  // path, text
    size_t templateBytes_ = 0;
    std::vector<Bcc> bcc_;  // at most one entry: the list posted to last
    std::vector<MailList *> changed_;
    std::vector<std::pair<MailList *, int64_t>> marks_;
    std::vector<Waiting> waiting_;
    size_t waitingBytes_ = 0;
    bool wrote_ = false;      // SOUP replies written since the last FinishFile
    bool unwritten_ = false;  // something since then could not be written
};

}  // namespace qv
