// config_summary.cpp - the configuration of a run, as one screen.

#include "app/config_summary.h"

#include <string>

#include "ftn/fido_domain.h"
#include "ftn/ftn_address.h"

namespace qv {

namespace {

// Lists shown one a line; more are counted on one further line.
constexpr size_t kSummaryListLines = 8;

// The pointer leads into the string itself, so the string must outlive the print call; the callers
// pass fields of run.config, which do.
const char *Shown(const std::string &path) { return path.empty() ? "(not set)" : path.c_str(); }

void PrintFidonetSide(GatewayRun &run) {
    const GatewayConfig &c = run.config;
    switch (c.MailerType) {
        case MailerKind::Binkley:
            logprintf(run.log, "+ Uplink:          Binkley outbound %s (base zone %u)\n",
                      Shown(c.OutboundDir), unsigned{c.BaseZone});
            break;
        case MailerKind::ArcMail:
            logprintf(run.log, "+ Uplink:          ArcMail netmail folder %s\n",
                      Shown(c.NetmailDir));
            break;
        // Prints no uplink line. ValidateConfig refuses this kind before a command runs.
        case MailerKind::None:
            break;
    }
    // front() needs an entry, so an empty table gets no line. With three routes the line gives the
    // count 3 and details of the first one.
    if (!c.Route.empty()) {
        const RouteEntry &first = c.Route.front();
        logprintf(run.log, "+ Routes:          %zu (first %s -> %s)\n", c.Route.size(),
                  FormatFtn3D(first.node).c_str(), first.email.c_str());
    }
}

void PrintTables(GatewayRun &run) {
    const GatewayConfig &c = run.config;
    logprintf(run.log, "+ Tables:          AddrMap %zu, AreaMap %zu, Alias %zu, MailingList %zu\n",
              c.AddrMap.size(), c.AreaMap.size(), c.Alias.size(), c.MailingList.size());
    logprintf(run.log, "+                  FidoDomain %zu, CharSetMap %zu, QuoteChar %zu, QuoteMask %zu\n",
              c.FidoDomain.size(), c.CharSetMap.size(), c.QuoteChar.size(), c.QuoteMask.size());
    logprintf(run.log,
              "+                  JunkFrom %zu, JunkSubj %zu, JunkStr %zu, JunkGroup %zu, "
              "IgnoreMessageText %zu\n",
              c.JunkFrom.size(), c.JunkSubj.size(), c.JunkStr.size(), c.JunkGroup.size(),
              c.IgnoreMessageText.size());
}

void PrintLists(GatewayRun &run) {
    const auto &lists = run.lists.lists;
    if (lists.empty()) {
        logprintf(run.log, "+ Mailing lists:   none\n");
        return;
    }
    logprintf(run.log, "+ Mailing lists:   %zu\n", lists.size());
    // With 11 lists this prints 8 lines and the line after the loop says "and 3 more"; with
    // exactly 8 that line is left out.
    for (size_t i = 0; i < lists.size() && i < kSummaryListLines; i++) {
        const MailList &list = lists[i];
        // A list without an area fills the last two places with empty strings, so area is tested
        // before each use.
        logprintf(run.log, "+   %s <%s>: %ld member(s)%s%s\n", list.name.c_str(),
                  list.address.c_str(), list.userCount, list.area ? ", area " : "",
                  list.area ? list.area->c_str() : "");
    }
    if (lists.size() > kSummaryListLines)
        logprintf(run.log, "+   ... and %zu more\n", lists.size() - kSummaryListLines);
}

}  // namespace

void PrintConfigSummary(GatewayRun &run) {
    const GatewayConfig &c = run.config;
    // The domain found for the gateway's own zone decides the host name. Text after a leading #
    // goes to FormatFtnDomain together with the address; other text is shown as it stands, and an
    // empty domain leaves empty parentheses.
    std::string domain = FidoDomainForZone(c.FidoDomain, c.FidoAddr.zone);
    std::string host = domain.empty() || domain[0] != '#'
                           ? domain
                           : FormatFtnDomain(c.FidoAddr, std::string_view(domain).substr(1));
    logprintf(run.log, "+ Gateway address: %s (%s)\n", FormatFtn3D(c.FidoAddr).c_str(),
              host.c_str());
    PrintFidonetSide(run);
    logprintf(run.log, "+ Inbound:         %s\n", Shown(c.InboundDir));
    // CheckDirectories has already put InboundDir here when the configuration left DecodeDir
    // empty, so the folder really in use is shown.
    logprintf(run.log, "+ Decoded files:   %s%s\n", Shown(c.DecodeDir),
              c.DecodeAll ? " (all attachments)" : "");
    logprintf(run.log, "+ SOUP packet:     %s\n", Shown(c.SoupDir));
    logprintf(run.log, "+ Temporary files: %s\n", Shown(c.TempDir));
    // An empty name is a valid choice that means no log file, hence "none" and not "(not set)".
    logprintf(run.log, "+ Log file:        %s\n", c.LogFile.empty() ? "none" : c.LogFile.c_str());
    PrintTables(run);
    PrintLists(run);
}

}  // namespace qv
