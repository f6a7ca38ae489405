// reply_file.h - one SOUP reply file while a poster works through it: which
// of its records were handled (sent, or refused for good), kept in a small
// journal beside the file so that a killed run does not send them again,
// and the end of the file: deleted when every record was handled,
// rewritten with what is left when some stay queued.
//
// The journal "<prefix>.SNT" holds the file's identity (device, inode,
// birth time) and the start offset of each handled record, one per line.
// Each line is written the moment the server has accepted the message; it
// is not synced, since a killed run leaves written data in the system's
// cache: only a crash of the whole machine in that instant can make a
// message go out twice.  A journal that does not belong to the file as it
// is now (the file was rewritten or made anew) is ignored and replaced.
// Nothing here prints except through the poster's log.

#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/soup_message.h"
#include "common/unique_fd.h"
#include "fetcher/kerlo_log.h"

namespace qv {

// Byte range of one record (its framing included), end exclusive.
struct RecordRange {
    int64_t start = 0;
    int64_t end = 0;
};

class ReplyFile {
  public:
    // Opens `path` (soupdir + prefix + ".MSG") for reading and loads its
    // journal.  `testmode`: nothing will be marked, deleted or rewritten.
    bool Open(const std::string &path, bool testmode);
    FILE *File() const { return file_.get(); }
    // The records are cut and read through this cursor, in large blocks
    // (the stream above serves messages too large to hold in memory).
    SoupFileCursor &Cursor() { return *cursor_; }
    // The file's size when it was opened.
    int64_t Size() const { return size_; }
    const std::string &Path() const { return path_; }

    // The record starting at `start` was handled in an earlier run.
    bool HandledBefore(int64_t start) const { return done_.count(start) != 0; }
    // Notes a handled record, in the journal at once.
    void MarkHandled(const RecordRange &record);
    // Notes a record that stays for a later run.
    void Keep(const RecordRange &record) { keep_.push_back(record); }
    // Everything from `start` to the end of the file stays (a damaged
    // record, or the run ended inside the file).
    void KeepFrom(int64_t start) { keepFrom_ = start; }
    bool AnyKept() const { return !keep_.empty() || keepFrom_ >= 0; }

    // Ends the work on the file: (not in test mode) deletes it when nothing
    // is kept, or writes what is kept to a new file that replaces it
    // (synced, renamed over it) when something else was handled; closes it.
    // False, after logging, when that failed: the file then stays as it
    // was, and its journal with it.
    bool Finish(KerloLog &log);

  private:
    bool Rewrite(KerloLog &log, int64_t size);
    std::string JournalPath() const;

    std::string path_;
    UniqueFile file_;
    std::unique_ptr<SoupFileCursor> cursor_;
    int64_t size_ = 0;
    bool testmode_ = false;
    std::string identity_;
    std::set<int64_t> done_;   // from the journal
    bool handled_ = false;     // something handled, this run or before
    std::vector<RecordRange> keep_;
    int64_t keepFrom_ = -1;
    UniqueFd journal_;
};

}  // namespace qv
