// list_members.h - the members of a gateway mailing list: reading member
// records back from the list file by their index nodes, finding a member
// by address, visiting all members in index order, and the "Bcc:" header
// that addresses a list mailing to them.
//
// Messages (through logprintf, with the list file's path):
// "! error obtaining user data from file %s" when the file cannot be
// opened (once per ListUserFile), "! internal consistency error in file %s"
// when the record at a node's offset is not a "+" line followed by its four
// lines.  Member passwords are never printed.

#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "frame/gateway_log.h"
#include "frame/list_records.h"
#include "lists/list_file_lines.h"
#include "lists/list_limits.h"

namespace qv {

// The list file opened for reading member records.  It is opened at the
// first read and closed when the object goes; a run keeps one per list for
// its lookups (list_session.h).  `window`: bytes read at a time (a lookup
// reads little, a walk through the file much).
class ListUserFile {
  public:
    ListUserFile(const MailList &list, GatewayLog &log, size_t window = kListLookupWindow)
        : list_(list), log_(log), window_(window) {}

    const MailList &List() const { return list_; }
    GatewayLog &Log() { return log_; }
    // The next read starts from the file as it is now: records written or
    // marked since are seen, and a file that could not be opened is tried
    // again (and named again when it still cannot be).
    void Reread();

  private:
    friend bool ReadListUser(ListUserFile &file, const UserIndexNode &node, ListUser &user);

    const MailList &list_;
    GatewayLog &log_;
    size_t window_;
    UniqueFd fd_;
    std::unique_ptr<ListFileLines> lines_;
    bool openFailed_ = false;
};

// Reads the member record at `node`'s offset: a line "+", then address,
// name, status (decimal) and password, each cut at kMaxText.  False, with
// one of the messages above, when the file cannot be read or the record
// is not as indexed.
bool ReadListUser(ListUserFile &file, const UserIndexNode &node, ListUser &user);

// Where a member's node stands in the index.
struct ListUserPlace {
    size_t chain = 0;
    size_t position = 0;
};

// Looks up the member with `address`: the nodes of its chain whose key is
// the Crc32 of the address, each record compared without regard to case.
// Because the key is taken of the exact bytes, an address stored in other
// letter case is not found.  A record that cannot be read is passed over.
// The lookup reads through `file` (after its Reread); the first form opens
// the file for this one lookup.
bool FindListUser(ListUserFile &file, std::string_view address, ListUser &user,
                  ListUserPlace &place);
bool FindListUser(const MailList &list, GatewayLog &log, std::string_view address,
                  ListUser &user, ListUserPlace &place);

// Calls `visit` for every member that can be read, chain 0 to 26, each
// chain in order.  The file is read once, in file order; what was read is
// held meanwhile (about the size of the member records).
void ForEachListMember(const MailList &list, GatewayLog &log,
                       const std::function<void(const ListUser &)> &visit);

// The "Bcc: " header line of a list mailing: every member whose status is
// not barred (3), in index order, as "<address>", two to a line (", "
// after the 1st, 3rd ... address, ",\n   " after the 2nd, 4th ...), then
// "\n".  `addresses` receives how many it names.
std::string ListBccHeader(const MailList &list, GatewayLog &log, size_t &addresses);

// Writes ListBccHeader to `out`; false on a write error.
bool WriteListBcc(std::FILE *out, const MailList &list, GatewayLog &log, size_t &addresses);

}  // namespace qv
