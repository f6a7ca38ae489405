// list_mailing.h - ExportListHooks: where the gateway's own mailing lists
// join the export.  A Fidonet message written in a list's area becomes a
// list mailing: one mail to all members by Bcc, sent by the list.
//
// LIST MAILING SEAM: the list model (MailList, ReadListUser) comes with the
// mailing-list work; until it is merged the default knows no list, so no
// area is a list's area and no mailing is made.

#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qv {

// What a list mailing's header needs of its list.
struct ListMailingInfo {
    std::string name;
    std::string address;
    std::string keeperAddress;  // empty: none
};

class ExportListHooks {
  public:
    virtual ~ExportListHooks() = default;
    // Index of the first list (in ListConfig order) whose area is set and
    // equals `area` without regard to case, or -1.
    virtual int ListForArea(std::string_view area);
    virtual ListMailingInfo Info(int index);
    // Writes "Bcc: " and the members who receive list mail, two to a line,
    // then "\n".  False on a write error.
    virtual bool WriteMembers(int index, std::FILE *out);
};

}  // namespace qv
