// resolve_import_message.h - ResolveImportMessage: the step between the two
// passes over an imported message.  It turns the Internet addresses of the
// message in work into Fidonet ones and decides where the message goes:
// CHRS name, name defaults, destination by AddrMap, origin and Route (with
// its password check), target area (list address, MailingList,
// IgnoreMessageText for mail; AreaMap for news), the recipient name of
// news and list messages, the Fidonet forms of the identifiers and the
// addresses in Fidonet domains.
// Prints "! Incorrect password for node %u:%u/%u[.%u]" (after a console
// "\r") when a routed sender gave the wrong X-MailPassword; raises the
// personal counter when a news reply is addressed to a personal AddrMap
// name.

#pragma once

#include "frame/gateway_run.h"
#include "frame/import_message.h"
#include "import/import_work.h"

namespace qv {

// `msg.kind` holds the kind of the AREAS line on entry; it becomes List
// for mailing-list traffic.
void ResolveImportMessage(GatewayRun &run, ImportWork &work, ImportMessage &msg,
                          ImportListHooks &lists, ImportCounters &counters);

// The parts of the resolution, in their order, for tests.
void ResolveCharset(const GatewayConfig &config, ImportMessage &msg);
void ApplyNameDefaults(ImportMessage &msg);
// True when an AddrMap entry gave the recipient its name.
bool ResolveDestination(const GatewayConfig &config, ImportMessage &msg);
// The Route entry of the sender, or null; sets routedSender and
// wrongRoutePassword and the origin.
const RouteEntry *ResolveRoute(const GatewayConfig &config, ImportMessage &msg);
// Whether ResolveRoute will find that the mail failed its Route password:
// the first pass asks this at the end of the message header, before any
// attachment starts, so that attachments of such a mail are placed (and
// named in the file-attach subject) as they will be written.
bool FailsRoutePassword(const GatewayConfig &config, const ImportMessage &msg);
// Whether a message of the AREAS kind `areaKind` comes from a sender that a
// Route entry with a password names and whose X-MailPassword matched it:
// with SecureInbound only such mail puts decoded files into the inbound.
bool TrustedSender(const GatewayConfig &config, const ImportMessage &msg, ImportKind areaKind);
// Mail only: MailingList entries, then IgnoreMessageText entries.
void MatchMailingLists(const GatewayConfig &config, ImportWork &work, ImportMessage &msg);
void MatchIgnoreMessageText(const GatewayConfig &config, ImportMessage &msg);

}  // namespace qv
