// export_run.cpp - the export driver: source, reply files, statistics.

#include "export/export_run.h"

#include "export/attach_packet.h"
#include "export/export_context.h"
#include "export/netmail_scan.h"
#include "export/outbound_scan.h"
#include "export/packet_directory_scan.h"
#include "frame/gateway_log.h"

namespace qv {

namespace {

// Runs a whole export from one kind of source and reports the totals. ExportRun clears leftovers,
// rotates both reply files, then scans the packet directory, the netmail directory or the
// outbound. The scans share one ExportContext, whose counters PrintStatistics reads at the end.
// Sources are settled only after the replies are announced.
void PrintStatistics(ExportContext &ctx) {
    const ExportCounters &c = ctx.counters;
    if (c.messages <= 0) {
        logprintf(ctx.run.log, "No outbound messages found. Nothing to do.\n");
        return;
    }
    logprintf(ctx.run.log, "-> %ld messages exported\n", c.messages);
    char line[160];
    int n = std::snprintf(line, sizeof line, "mail: %-5ld     news: %-5ld", c.mail, c.news);
    // snprintf returns the length it needed, so n is checked against the buffer before it serves
    // as an offset for the list count.
    if (ctx.lists.Any() && n > 0 && static_cast<size_t>(n) < sizeof line)
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "     lists: %-5ld",
                      c.lists);
    logprintf(ctx.run.log, "%s\n", line);
}

}  // namespace

void ExportRun(GatewayRun &run, ExportListHooks &lists) {
    const GatewayConfig &config = run.config;
    // Tests in the same order as the scan below: a packet directory overrides the mailer type.
    const char *source = !run.options.packetDir.empty()           ? "PKT"
                         : config.MailerType == MailerKind::ArcMail ? "MSG"
                                                                   : "?UT/?LO";
    logprintf(run.log, "Exporting from %s to Soup\n", source);
    RemoveStaleReplyFiles(run);
    if (long removed = RemoveStaleAttachPackets(config.TempDir); removed > 0)
        logprintf(run.log, "! Removed %ld temporary file(s) left by an interrupted run\n",
                  removed);
    for (ReplyFileState &state : run.replies) state.batchAnnouncements = state.keepOpen = true;
    RotateReplyFile(run, ReplyKind::Mail);
    RotateReplyFile(run, ReplyKind::News);
    ExportContext ctx(run, lists);
    if (!run.options.packetDir.empty()) {
        ScanPacketDirectory(ctx);
    } else if (config.MailerType == MailerKind::ArcMail) {
        ScanNetmailDirectory(ctx);
    } else {
        ctx.target = ExportTarget::Own;
        ScanOutbound(ctx, config.FidoAddr, "");
        for (const RouteEntry &entry : config.Route) {
            ctx.target = ExportTarget::Route;
            // The Route must be loaded before its scan, since ConvertMessage takes the recipient
            // from ctx.route.
            ctx.SelectRoute(entry);
            ScanOutbound(ctx, entry.node, entry.email);
        }
    }
    // With SeparateMSG No this writes the REPLIES line of each kind that
    // received messages; then the sources still waiting go.
    ctx.AnnounceReplies();
    // Removals are finished before the busy flags are released below, so a node stays flagged
    // while its sources are still being removed.
    ctx.ledger.FinishRemovals();
    // Both reply kinds leave batch mode only after the last announcement.
    for (ReplyFileState &state : run.replies) state.batchAnnouncements = state.keepOpen = false;
    ctx.heldFlags.clear();
    PrintStatistics(ctx);
}

}  // namespace qv
