// own_org_junk.h - CheckOwnOrgAndJunk: after a message's addresses and
// target area are resolved, recognise the node's own organisation and junk
// (JunkFrom, JunkSubj, JunkGroup, JunkStr, JunkFromTo), and apply
// OwnOrgAction or JunkAction: drop the message, move it to OwnOrgArea or
// JunkArea, or also readdress it to "JunkMail" (the former recipient name
// is kept for the JUNKMAIL-TO kludge).  Prints nothing; raises the junk
// counter.

#pragma once

#include "frame/gateway_config.h"
#include "frame/import_message.h"

namespace qv {

enum class JunkDispatch { Continue, Drop };

// `news`: the AREAS kind of the message.  `message.newsgroup` holds the
// AREAS area name and `message.crossPosted` the further groups.
// `mailingListMatched`: a MailingList entry matched the message; the own
// organisation cancels that match.  `message.junkReason` may already hold
// "body" (first pass) or "imp/exp" (AreaMap).
JunkDispatch CheckOwnOrgAndJunk(const GatewayConfig &config, bool news, ImportMessage &message,
                                bool &mailingListMatched, long &junkCounter);

// The header junk tests alone, in their order: the first reason found, or None.
JunkReason FindJunkReason(const GatewayConfig &config, bool news, const ImportMessage &message);

}  // namespace qv
