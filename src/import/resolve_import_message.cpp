// resolve_import_message.cpp - addresses, areas and names between the
// import passes.

#include "import/resolve_import_message.h"

#include <cstdio>
#include <string_view>

#include "common/text.h"
#include "frame/ftn_options.h"
#include "frame/gateway_log.h"
#include "ftn/fido_domain.h"
#include "ftn/msg_id.h"

namespace qv {

namespace {

// Compares whole strings without regard to case, against the addresses or the names of the further
// recipients, not both.
bool AnyFurther(const ImportMessage &msg, std::string_view text, bool address) {
    for (const FurtherRecipient &r : msg.furtherRecipients)
        if (EqualsNoCase(address ? r.address : r.name, text)) return true;
    return false;
}

// Name from the part of an address before its at sign, dots made blanks
// ('Ann.Other@...' gives 'Ann Other').
std::string NameFromLocalPart(std::string_view address) {
    // Without an at sign find() gives npos and the whole text is taken as the name.
    std::string name(address.substr(0, address.find('@')));
    for (char &c : name)
        if (c == '.') c = ' ';
    return name;
}

// The host of `address` when it lies in a Fidonet domain.
bool FidonetHost(const GatewayConfig &config, std::string_view address, std::string_view &host) {
    // `host` becomes a view into `address`, so it holds only while that string is unchanged. It is
    // set even when the host turns out to lie outside the Fidonet domains; only the result tells.
    size_t at = address.find('@');
    if (at == std::string_view::npos) return false;
    host = address.substr(at + 1);
    return IsFidonetDomainHost(config.FidoDomain, host);
}

// The fields MailingList and IgnoreMessageText look at, in their order.
struct MatchFields {
    const std::string *fields[9];
    size_t count;
};

// The pointers refer to `msg` itself, so they show its present values and must not outlive it. The
// count must agree with the number of pointers listed.
MatchFields ListFields(const ImportMessage &msg) {
    return {{&msg.senderName, &msg.senderAddress, &msg.recipientName, &msg.recipientAddress,
             &msg.replyName, &msg.replyAddress, &msg.subject, &msg.sender, &msg.xFrom},
            9};
}

// Only the start of the subject is compared, so 'Subscribe me please' counts too. 'unsubscribe'
// does not start with 'subscribe', so the order of the tests does not matter.
ListCommand ListCommandOf(std::string_view subject) {
    if (StartsWithNoCase(subject, "subscribe")) return ListCommand::Subscribe;
    if (StartsWithNoCase(subject, "unsubscribe")) return ListCommand::Unsubscribe;
    if (StartsWithNoCase(subject, "changepass")) return ListCommand::ChangePass;
    return ListCommand::None;
}

// The sender address, or what the name defaults make of a missing one.
std::string_view SenderAddressOrDefault(const ImportMessage &msg) {
    // The first pass looks up the Route entry before ApplyNameDefaults has run. Sharing this rule
    // with it makes both passes look for the same address.
    if (!msg.senderAddress.empty()) return msg.senderAddress;
    if (!msg.senderName.empty()) return msg.senderName;
    return "anonymous";
}

// The Route entry of a sender address, or null.
const RouteEntry *RouteOf(const GatewayConfig &config, std::string_view senderAddress) {
    for (const RouteEntry &entry : config.Route)
        if (EqualsNoCase(entry.email, senderAddress)) return &entry;
    return nullptr;
}

// An entry without a password cannot fail. The password is compared exactly, upper and lower case
// included, unlike the address in RouteOf.
bool WrongRoutePassword(const RouteEntry &entry, const ImportMessage &msg) {
    return !entry.password.empty() && entry.password != msg.mailPassword;
}

}  // namespace

void ResolveCharset(const GatewayConfig &config, ImportMessage &msg) {
    msg.fidoCharset.clear();
    for (const CharSetMapEntry &entry : config.CharSetMap) {
        // Export-only entries do not apply to imported text. The first remaining entry with the
        // charset's name wins; without one fidoCharset stays empty.
        if (entry.direction == MapDirection::Export || !EqualsNoCase(entry.mimeName, msg.charset))
            continue;
        msg.fidoCharset = entry.fidoName;
        size_t hash = msg.fidoCharset.rfind('#');
        // Only the last '#' becomes a blank: 'LATIN-1#2' gives 'LATIN-1 2'.
        if (hash != std::string::npos) msg.fidoCharset[hash] = ' ';
        return;
    }
}

void ApplyNameDefaults(ImportMessage &msg) {
    // Each step relies on the ones before it: the address is filled first, then the name from it,
    // and the reply fields last from the finished sender. Afterwards none of the six is empty. A
    // name equal to its address means that the message gave no name, which later steps test for.
    if (msg.senderAddress.empty()) msg.senderAddress = SenderAddressOrDefault(msg);
    if (msg.senderName.empty()) msg.senderName = msg.senderAddress;
    if (msg.recipientAddress.empty())
        msg.recipientAddress = msg.recipientName.empty() ? "unknown" : msg.recipientName;
    if (msg.recipientName.empty()) msg.recipientName = msg.recipientAddress;
    if (msg.replyAddress.empty()) msg.replyAddress = msg.senderAddress;
    if (msg.replyName.empty()) msg.replyName = msg.senderName;
}

// Returns true only when the recipient's name was taken from the AddrMap entry. The first entry's
// node is the default, and news gets it without any search.
bool ResolveDestination(const GatewayConfig &config, ImportMessage &msg) {
    if (config.AddrMap.empty()) {
        msg.destination = config.FidoAddr;
        return false;
    }
    msg.destination = config.AddrMap.front().fido;
    if (msg.kind == ImportKind::News) return false;
    for (const AddrMapEntry &entry : config.AddrMap) {
        // The address may be that of the recipient or of a further recipient. An entry without an
        // address can match by name only, one without a name by address only.
        bool byAddress = !entry.email.empty() && (EqualsNoCase(msg.recipientAddress, entry.email) ||
                                                  AnyFurther(msg, entry.email, true));
        bool named = false;
        if (byAddress) {
            // A name that the message itself gave is kept; only one that merely repeats the
            // address is replaced.
            named = !entry.name.empty() && msg.recipientName == msg.recipientAddress;
            if (named) msg.recipientName = entry.name;
        } else if (entry.name.empty() || (!EqualsNoCase(msg.recipientName, entry.name) &&
                                          !AnyFurther(msg, entry.name, false))) {
            continue;
        }
        msg.destination = entry.fido;
        return named;
    }
    return false;
}

const RouteEntry *ResolveRoute(const GatewayConfig &config, ImportMessage &msg) {
    // The gateway's own address is the origin unless a mail has a Route entry and does not fail
    // its password. The entry is returned on a wrong password too, so that the caller can report
    // its node.
    msg.origin = config.FidoAddr;
    if (msg.kind != ImportKind::Mail) return nullptr;
    const RouteEntry *entry = RouteOf(config, msg.senderAddress);
    if (!entry) return nullptr;
    msg.routedSender = true;
    if (WrongRoutePassword(*entry, msg))
        msg.wrongRoutePassword = true;
    else
        msg.origin = entry->node;
    return entry;
}

// Gives during the first pass the answer that ResolveRoute later stores in wrongRoutePassword.
bool FailsRoutePassword(const GatewayConfig &config, const ImportMessage &msg) {
    if (msg.kind != ImportKind::Mail) return false;
    const RouteEntry *entry = RouteOf(config, SenderAddressOrDefault(msg));
    return entry && WrongRoutePassword(*entry, msg);
}

// Stricter than not failing the password: a Route entry without a password does not fail, but does
// not make its sender trusted either. The area's kind is passed in because msg.kind may later
// change to List.
bool TrustedSender(const GatewayConfig &config, const ImportMessage &msg, ImportKind areaKind) {
    if (areaKind != ImportKind::Mail) return false;
    const RouteEntry *entry = RouteOf(config, SenderAddressOrDefault(msg));
    return entry && !entry->password.empty() && entry->password == msg.mailPassword;
}

// The first entry whose text occurs in a field or a further recipient decides. It turns the mail
// into a list message, which also changes the StripKludges setting and truncate text that
// ImportTextOptions picks, and lets ResolveImportMessage address it to the quoted person.
void MatchMailingLists(const GatewayConfig &config, ImportWork &work, ImportMessage &msg) {
    MatchFields fields = ListFields(msg);
    for (size_t i = 0; i < config.MailingList.size(); i++) {
        const MailingListEntry &entry = config.MailingList[i];
        if (entry.matchText.empty()) continue;
        bool inFields = false;
        for (size_t f = 0; f < fields.count && !inFields; f++)
            inFields = FindNoCase(*fields.fields[f], entry.matchText) != std::string::npos;
        bool inFurther = false;
        for (size_t r = 0; r < msg.furtherRecipients.size() && !inFields && !inFurther; r++) {
            const FurtherRecipient &rec = msg.furtherRecipients[r];
            inFurther = FindNoCase(rec.name, entry.matchText) != std::string::npos ||
                        FindNoCase(rec.address, entry.matchText) != std::string::npos;
        }
        if (!inFields && !inFurther) continue;
        work.mailingListMatched = true;
        work.mailingListEntry = static_cast<int>(i);
        msg.targetArea = entry.area;
        msg.kind = ImportKind::List;
        msg.truncateText = entry.truncateText;
        // Skipped when only a further recipient matched. The text is removed once and must match
        // in case: '[qv] ' taken out of '[qv] Hello' leaves 'Hello'.
        if (inFields && !entry.subjectText.empty()) {
            size_t pos = msg.subject.find(entry.subjectText);
            if (pos != std::string::npos) msg.subject.erase(pos, entry.subjectText.size());
        }
        return;
    }
}

void MatchIgnoreMessageText(const GatewayConfig &config, ImportMessage &msg) {
    const std::string *fields[7] = {&msg.senderName,       &msg.senderAddress, &msg.recipientName,
                                    &msg.recipientAddress, &msg.replyName,     &msg.replyAddress,
                                    &msg.subject};
    for (const std::string &text : config.IgnoreMessageText) {
        if (text.empty()) continue;
        // A leading '*' asks for the whole field: '*Test' fits a field 'test' but not 'Testing',
        // while 'Test' is found in both.
        bool whole = text.front() == '*';
        std::string_view want = whole ? std::string_view(text).substr(1) : std::string_view(text);
        bool found = false;
        for (const std::string *field : fields) {
            found =
                whole ? EqualsNoCase(*field, want) : FindNoCase(*field, want) != std::string::npos;
            if (found) break;
        }
        for (size_t r = 0; r < msg.furtherRecipients.size() && !found; r++) {
            const FurtherRecipient &rec = msg.furtherRecipients[r];
            found = FindNoCase(rec.name, text) != std::string::npos ||
                    FindNoCase(rec.address, text) != std::string::npos;
        }
        if (found) {
            msg.ignoredText = true;
            return;
        }
    }
}

void ResolveImportMessage(GatewayRun &run, ImportWork &work, ImportMessage &msg,
                          ImportListHooks &lists, ImportCounters &counters) {
    const GatewayConfig &config = run.config;
    ResolveCharset(config, msg);
    // Must come before the destination and route lookups, which compare the filled-in addresses
    // and take a name equal to its address as missing.
    ApplyNameDefaults(msg);
    work.recipientNameFromSettings = ResolveDestination(config, msg);
    // Runs while the kind is still that of the area, so a mail that becomes a list message below
    // keeps the origin its Route entry gave it.
    const RouteEntry *route = ResolveRoute(config, msg);
    if (route) work.routeNode = route->node;
    if (route && msg.wrongRoutePassword) {
        std::fputs("\r", stderr);
        char point[16] = "";
        // Point 0 is left out, so the node is shown as zone:net/node. The longest point text, a
        // dot and ten digits, fits the buffer.
        if (route->node.point != 0) std::snprintf(point, sizeof point, ".%u", route->node.point);
        logprintf(run.log, "! Incorrect password for node %u:%u/%u%s\n", route->node.zone,
                  route->node.net, route->node.node, point);
    }

    // Target area.
    if (msg.kind == ImportKind::Mail) {
        // An address of one of the gateway's lists takes precedence: such a mail is tested against
        // neither MailingList nor IgnoreMessageText.
        int list = lists.ListForAddress(msg.recipientAddress);
        if (list >= 0) {
            work.toListAddress = true;
            msg.listIndex = list;
            msg.listCommand = ListCommandOf(msg.subject);
            msg.kind = ImportKind::List;
            msg.targetArea = lists.ListArea(list);
        } else {
            msg.targetArea = config.EmailArea;
            MatchMailingLists(config, work, msg);
            // Sees the subject after MatchMailingLists has removed the list's text from it.
            MatchIgnoreMessageText(config, msg);
        }
    } else if (msg.kind == ImportKind::News) {
        // The newsgroup's name serves as the area when no AreaMap entry names the group.
        msg.targetArea = msg.newsgroup;
        for (const AreaMapEntry &entry : config.AreaMap) {
            if (!EqualsNoCase(entry.group, msg.newsgroup)) continue;
            msg.targetArea = entry.area;
            // The area is still set for a group that is only exported; the junk reason marks the
            // message.
            if (entry.direction == MapDirection::Export) msg.junkReason = JunkReason::ImportExport;
            break;
        }
    }
    msg.targetArea = ToUpperAscii(msg.targetArea);

    // Recipient name of news and list messages: the quoted person.
    if (msg.kind != ImportKind::Mail &&
        (msg.recipientName.empty() || msg.recipientName == msg.recipientAddress)) {
        // Reached by mail that has just become a list message as well. The quoted name is
        // preferred to the quoted address, and 'All' stands when no quote was recognized.
        if (!msg.quoteName.empty())
            msg.recipientName = msg.quoteName;
        else if (!msg.quoteAddress.empty())
            msg.recipientName = msg.quoteAddress;
        else
            msg.recipientName = "All";
    }

    // Identifiers in Fidonet form.
    msg.fidoMessageId = FidoIdFormOf(msg.messageId, GatewayIdOptions(config));
    msg.fidoReplyId = FidoIdFormOf(msg.replyId, GatewayIdOptions(config));
    // A news reply to a message from a node in AddrMap goes to that entry's person, even where a
    // quoted name was set above. The loop ends at the first fit, so a message counts as personal
    // once at most.
    if (msg.fidoReplyId.recognised && msg.kind == ImportKind::News) {
        for (const AddrMapEntry &entry : config.AddrMap) {
            if (entry.fido == msg.fidoReplyId.address && !entry.name.empty()) {
                msg.recipientName = entry.name;
                work.recipientNameFromSettings = true;
                counters.personal++;
                break;
            }
        }
    }

    // Addresses in a Fidonet domain.
    std::string_view host;
    if (FidonetHost(config, msg.replyAddress, host)) {
        // With only a sender address given, the defaults have copied it into all four fields, so
        // 'Ann.Other@...' makes both names 'Ann Other'. A sender name from the message is kept.
        if (msg.replyName.empty() || EqualsNoCase(msg.replyName, msg.replyAddress)) {
            msg.replyName = NameFromLocalPart(msg.replyAddress);
            if (msg.senderName.empty() || EqualsNoCase(msg.senderName, msg.senderAddress))
                msg.senderName = msg.replyName;
        }
        FtnAddress address = ParseFtnDomainForm(host);
        // Replaces the origin that ResolveRoute chose, so it has to come after that call.
        if (config.TransFidoOrg) msg.origin = address;
    }
    if (FidonetHost(config, msg.recipientAddress, host)) {
        // A name already set from a quote, the settings or 'All' differs from the address and
        // stays.
        if (msg.recipientName.empty() || EqualsNoCase(msg.recipientName, msg.recipientAddress))
            msg.recipientName = NameFromLocalPart(msg.recipientAddress);
        FtnAddress address = ParseFtnDomainForm(host);
        // Likewise overrides the node that ResolveDestination took from AddrMap or the gateway's
        // address.
        if (config.TransFidoOrg) msg.destination = address;
    }
}

}  // namespace qv
