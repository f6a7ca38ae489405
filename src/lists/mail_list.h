// mail_list.h - the gateway's own mailing lists as the import and the
// export meet them: which list an address or a Fidonet area belongs to,
// the member index's chains, a member's derived password and the record
// of a new member.  The lists themselves are GatewayRun::lists
// (frame/list_records.h); member records are read with list_members.h.
// Nothing here prints.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/import_message.h"
#include "frame/list_records.h"

namespace qv {

// Index of the first list (in ListConfig order) whose address equals
// `address` without regard to case, or -1.
int FindListByAddress(const MailLists &lists, std::string_view address);

// Index of the first list whose area is set and equals `area` without
// regard to case, or -1.
int FindListByArea(const MailLists &lists, std::string_view area);

// Chain of the member index for an address: 1 to 26 when it begins with a
// to z or A to Z, else 0.
size_t ListLetterIndex(std::string_view address);

// A decimal number as the list files write them: leading blanks and a
// sign allowed, digits up to the first other character, 0 when there are
// none; beyond 32 bits the largest value.
int32_t ReadListNumber(std::string_view text);

// Text as a line of a member record holds it: at most kMaxText characters,
// and no byte that would end or break the line (CR, LF, NUL become blanks).
std::string ListRecordText(std::string_view text);

// The member password derived from an address with the list's password:
// each address byte XOR the complement of the password byte at the same
// position modulo the password's length, the Crc32 of those bytes, in
// lower-case hexadecimal without leading zeros.  Empty for a list without
// password.
std::string DeriveUserPassword(const MailList &list, std::string_view address);

// The record of the sender of `msg` as a new member: the sender's address,
// the sender's name unless it equals the address (case ignored), the
// list's NewStatus and the derived password.
ListUser NewListUser(const MailList &list, const ImportMessage &msg);

}  // namespace qv
