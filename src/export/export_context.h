// export_context.h - ExportContext: the state of one export run, passed by
// reference to every part of it: the gateway's run, whose mail is being
// exported, the attachment list, the counters, the ledger of sources that
// wait for their messages to be announced, the list hooks and the charsets.

#pragma once

#include <memory>
#include <vector>

#include "export/busy_flag.h"
#include "export/export_charsets.h"
#include "export/export_message.h"
#include "export/export_state.h"
#include "export/list_mailing.h"
#include "export/source_ledger.h"
#include "frame/gateway_run.h"
#include "ftn/msg_id.h"

namespace qv {

struct ExportContext {
    ExportContext(GatewayRun &r, ExportListHooks &l);

    GatewayRun &run;
    const GatewayConfig &config;
    FidoIdOptions idOptions;
    ExportListHooks &lists;
    ExportTarget target = ExportTarget::Own;
    CurrentRoute route;
    AttachList attachList;
    // The flow entry that a generated attach-announcement message sends.
    long announcedEntry = -1;
    ExportCounters counters;
    SourceLedger ledger;
    // Busy flags of nodes whose sources wait in the ledger.
    std::vector<std::unique_ptr<BusyFlag>> heldFlags;
    // The charsets of the message in work (FidoCharSet, AreaCharSet).
    ExportCharsets charsets;
    // The message in work, reused for every message.
    std::unique_ptr<ExportMessage> message = std::make_unique<ExportMessage>();

    // Loads a Route into CurrentRoute (e-mail address, password, subject).
    void SelectRoute(const RouteEntry &entry);
    // Called after each source: removes the sources whose messages are
    // announced.  With SeparateMSG No and many sources waiting, the reply
    // files are announced now so the waiting list stays short.
    void AfterSource();
    // Announces the current reply files of both kinds and settles the
    // waiting sources, or keeps them when the announcement failed.
    void AnnounceReplies();
};

}  // namespace qv
