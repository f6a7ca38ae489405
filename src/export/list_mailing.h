// list_mailing.h - ExportListHooks: where the gateway's own mailing lists
// join the export.  A Fidonet message written in a list's area becomes a
// list mailing: one mail to all members by Bcc, sent by the list.  The
// default hooks use the lists the run loaded (GatewayRun::lists); tests may
// put their own in place.

#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "frame/gateway_log.h"
#include "frame/list_records.h"

namespace qv {

// What a list mailing's header needs of its list.
struct ListMailingInfo {
    std::string name;
    std::string address;
    std::string keeperAddress;  // empty: none
};

class ExportListHooks {
  public:
    ExportListHooks(const MailLists &lists, GatewayLog &log) : lists_(lists), log_(log) {}
    virtual ~ExportListHooks() = default;
    // Index of the first list (in ListConfig order) whose area is set and
    // equals `area` without regard to case, or -1.
    virtual int ListForArea(std::string_view area);
    virtual ListMailingInfo Info(int index);
    // Writes "Bcc: " and the members who receive list mail, two to a line,
    // then "\n".  False on a write error.
    virtual bool WriteMembers(int index, std::FILE *out);
    // Whether the run has lists at all (the statistics show "lists:").
    bool Any() const { return !lists_.lists.empty(); }

  private:
    const MailLists &lists_;
    GatewayLog &log_;
};

}  // namespace qv
