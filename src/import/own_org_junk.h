// own_org_junk.h - CheckOwnOrgAndJunk: after a message's addresses and
// target area are resolved, recognise the node's own organisation and junk
// (JunkFrom, JunkSubj, JunkGroup, JunkStr, JunkFromTo), and apply
// OwnOrgAction or JunkAction: drop the message, move it to OwnOrgArea or
// JunkArea, or also readdress it to "JunkMail".  Prints nothing; raises
// the junk counter.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/gateway_config.h"

namespace qv {

// The parts of the message in work that these rules read and change.
struct JunkCheckMessage {
    std::string_view organization;  // the Organization header
    std::string_view senderAddress;
    std::string_view replyAddress;
    std::string_view recipientAddress;
    std::string_view subject;
    std::string_view newsgroup;  // the AREAS area name
    const std::vector<std::string> *crossPosted = nullptr;
    bool news = false;  // AREAS kind news (else mail)

    uint8_t junkReason = 0;           // may already hold "body" or "imp/exp"
    bool ownOrg = false;              // set here
    bool mailingListMatched = false;  // cancelled for the own organisation
    std::string targetArea;
    std::string recipientName;
    std::string toNameBeforeRedirection;  // for the JUNKMAIL-TO kludge
};

enum class JunkDispatch { Continue, Drop };

JunkDispatch CheckOwnOrgAndJunk(const GatewayConfig &config, JunkCheckMessage &message,
                                long &junkCounter);

// The junk tests alone (no action): the reason they find, or kJunkNone.
uint8_t FindJunkReason(const GatewayConfig &config, const JunkCheckMessage &message);

}  // namespace qv
