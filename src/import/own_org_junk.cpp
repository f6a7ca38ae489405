// own_org_junk.cpp - own organisation and junk decisions of the import.

#include "import/own_org_junk.h"

#include "common/text.h"
#include "import/junk_patterns.h"

namespace qv {

namespace {

constexpr const char *kJunkMailName = "JunkMail";

// Target area and, for the action junk, the recipient "JunkMail".
JunkDispatch ApplyAction(JunkActionKind action, const std::string &area, ImportMessage &message) {
    // Only Kill ends the message's import, and it returns before touching any field. The other
    // actions return Continue, and Ignore leaves target area and recipient as they are.
    switch (action) {
        case JunkActionKind::Kill:
            return JunkDispatch::Drop;
        case JunkActionKind::Move:
            message.targetArea = area;
            break;
        case JunkActionKind::Junk:
            message.targetArea = area;
            // The former name has to be saved before the next line overwrites it;
            // FormatMessageHeader later writes it as JUNKMAIL-TO.
            message.junkToName = message.recipientName;
            message.recipientName = kJunkMailName;
            break;
        case JunkActionKind::Ignore:
            break;
    }
    return JunkDispatch::Continue;
}

// Stops at the first entry that applies to this kind of message and passes `test`; an empty list
// gives false.
bool AnyMatches(const std::vector<JunkEntry> &entries, bool news, auto &&test) {
    for (const JunkEntry &entry : entries)
        if (JunkEntryApplies(entry.category, news) && test(entry.pattern)) return true;
    return false;
}

}  // namespace

// The order of the tests decides the reason: a message whose sender matches JunkFrom and whose
// subject matches JunkStr is reported as From, not Body.
JunkReason FindJunkReason(const GatewayConfig &config, bool news, const ImportMessage &message) {
    if (AnyMatches(config.JunkFrom, news, [&](const std::string &pattern) {
            return MatchAddressPattern(pattern, message.senderAddress) ||
                   MatchAddressPattern(pattern, message.replyAddress);
        }))
        return JunkReason::From;
    if (AnyMatches(config.JunkSubj, news, [&](const std::string &pattern) {
            return ContainsText(pattern, message.subject);
        }))
        return JunkReason::Subject;
    if (AnyMatches(config.JunkGroup, news, [&](const std::string &pattern) {
            if (EqualsNoCase(pattern, message.newsgroup)) return true;
            for (const std::string &group : message.crossPosted)
                if (EqualsNoCase(pattern, group)) return true;
            return false;
        }))
        return JunkReason::Group;
    // A JunkStr text in the subject counts as junk in the body.
    if (AnyMatches(config.JunkStr, news, [&](const std::string &pattern) {
            return ContainsText(pattern, message.subject);
        }))
        return JunkReason::Body;
    // Applies to mail only; either the sender or the reply address equal to the recipient's is
    // enough.
    if (config.JunkFromTo && !news &&
        (EqualsNoCase(message.senderAddress, message.recipientAddress) ||
         EqualsNoCase(message.replyAddress, message.recipientAddress)))
        return JunkReason::FromEqualsTo;
    return JunkReason::None;
}

JunkDispatch CheckOwnOrgAndJunk(const GatewayConfig &config, bool news, ImportMessage &message,
                                bool &mailingListMatched, long &junkCounter) {
    // Without the empty check, a message without an organization would count as the node's own
    // whenever the setting is empty too.
    if (!message.organization.empty() && message.organization == config.Organization) {
        message.ownOrg = true;
        // Clears a reason set by an earlier step, so the message isn't marked as junk as well; the
        // return below also keeps it out of the junk counter.
        message.junkReason = JunkReason::None;
        mailingListMatched = false;
        return ApplyAction(config.OwnOrgAction, config.OwnOrgArea, message);
    }
    // An earlier reason is kept and not searched for again. A mailing list match skips these tests
    // but doesn't cancel a reason that is already set.
    if (message.junkReason == JunkReason::None && !mailingListMatched)
        message.junkReason = FindJunkReason(config, news, message);
    if (message.junkReason == JunkReason::None) return JunkDispatch::Continue;
    // Counted before the action is applied, so dropped and ignored junk count too.
    junkCounter++;
    return ApplyAction(config.JunkAction, config.JunkArea, message);
}

}  // namespace qv
