// gateway_list_hooks.h - GatewayListHooks: the import's list seam joined
// to the run's mailing lists.  List addresses are looked up in
// GatewayRun::lists, commands go to HandleListCommand and postings to
// DistributeListMessage, within one ListSession for the run.

#pragma once

#include "frame/gateway_run.h"
#include "lists/import_list_hooks.h"
#include "lists/list_session.h"

namespace qv {

class GatewayListHooks : public ImportListHooks {
  public:
    explicit GatewayListHooks(GatewayRun &run) : run_(run), session_(run) {}

    int ListForAddress(std::string_view recipientAddress) override;
    std::string ListArea(int index) override;
    void Command(int index, ListCommand command, const ImportMessage &msg,
                 ImportCounters &counters) override;
    bool Distribute(int index, int fd, int64_t bodyStart, int64_t end, ImportMessage &msg,
                    ImportCounters &counters) override;
    bool FinishFile(ImportCounters &counters) override;

  private:
    GatewayRun &run_;
    ListSession session_;
};

}  // namespace qv
