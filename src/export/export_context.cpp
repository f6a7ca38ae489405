// export_context.cpp - the export run's state.

#include "export/export_context.h"

#include "common/limits.h"
#include "common/text.h"
#include "export/export_limits.h"
#include "frame/ftn_options.h"

namespace qv {

ExportContext::ExportContext(GatewayRun &r, ExportListHooks &l)
    : run(r), config(r.config), idOptions(GatewayIdOptions(r.config)), lists(l), ledger(r), charsets(r.config) {}

void ExportContext::SelectRoute(const RouteEntry &entry) {
    route.node = entry.node;
    route.email = CopyCut(entry.email, kMaxText);
    route.password = CopyCut(entry.password, kMaxShortText);
    route.subject = CopyCut(entry.subject, kMaxText);
}

void ExportContext::AfterSource() {
    // One reply file per message: the files of this source are announced
    // together (one flush to the disk for all of them).
    if (config.SeparateMSG || ledger.Waiting() >= kMaxDeferredActions)
        AnnounceReplies();
    else
        ledger.Settle();
}

void ExportContext::AnnounceReplies() {
    // The files of both kinds reach the disk together.
    SyncReplyFiles(run);
    bool mail = RotateReplyFile(run, ReplyKind::Mail);
    bool news = RotateReplyFile(run, ReplyKind::News);
    if (mail && news)
        ledger.Settle();
    else
        ledger.Drop();
}

}  // namespace qv
