// list_file_writer.h - ListFileWriter: the one writer of member records in
// a list file.  Records are appended at the end and deleted by writing "*"
// over their "+" marker; nothing is ever moved.  Every change is written
// whole; Sync() puts what was written on the disk (the caller syncs before
// it announces a change, see list_session.h).
//
// Before the first record is appended the file's end is made fit for it:
// a last line without line end gets one, a file without a "ListUsers"
// line gets that line, and a record cut short at the end of the file is
// completed (a "+" record with its address gets an empty name, the list's
// NewStatus and an empty password, as packing does, and is indexed;
// others become deleted records), so that no appended line is taken for a
// missing line of an earlier record.  That completion prints
// "* extended partial user record at end of %s" through logprintf.
// Nothing else here prints: the callers report failures.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "frame/gateway_log.h"
#include "frame/list_records.h"

namespace qv {

enum class ListRecordCheck { Good, NotAsIndexed, ReadError };

class ListFileWriter {
  public:
    ListFileWriter(MailList &list, GatewayLog &log) : list_(list), log_(log) {}

    // Opens the list file for update unless it is open already; false
    // when it cannot be opened.
    bool Open();
    // Appends the record of `user`; `offset` receives the position of its
    // "+" line.  On failure the file is left as it was.
    bool Append(const ListUser &user, int64_t &offset);
    // Whether the record at `offset` is a "+" line followed by `address`
    // (compared without regard to case).
    ListRecordCheck Check(int64_t offset, std::string_view address);
    // Writes "*" over the "+" at `offset`.
    bool MarkDeleted(int64_t offset);
    // Puts every change written so far on the disk.
    bool Sync();

  private:
    bool WriteAt(std::string_view bytes, int64_t offset);
    bool CompletePartialRecord(std::string &prefix);

    MailList &list_;
    GatewayLog &log_;
    UniqueFd fd_;
};

// The five lines of a member record: "+", address, name, status, password.
std::string FormatListRecord(const ListUser &user);

}  // namespace qv
