// export_message.h - ExportMessage: the Fidonet message being turned into
// an Internet message, as the header scan and the address and area rules
// fill it.  Reset for every message.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/kludge_values.h"
#include "ftn/ftn_address.h"
#include "ftn/msg_id.h"

namespace qv {

enum class RecipientKind : uint8_t { To = 1, Cc = 2, Bcc = 3 };

struct RecipientEntry {
    RecipientKind kind = RecipientKind::To;
    std::string address;  // at most 127
};

struct ExportMessage {
    MessageDate date;
    std::string area;  // "NETMAIL" unless an AREA line names one
    bool uucpMode = false;
    std::string recipientAddress;
    std::vector<RecipientEntry> recipients;
    std::vector<std::string> newsgroups;  // XPost lines
    std::string fromAddress, replyTo;
    std::string fromComment;
    MsgIdInfo msgid, reply;
    bool msgidRead = false;
    FtnAddress origin;       // the message origin, corrected by kludges and MSGID
    FtnAddress destination;  // INTL and TOPT; not used further
    std::string chrs, charset;
    bool kill = false, truncate = false;  // FLAGS KFS, TFS
    bool recipientLimitHit = false, newsgroupLimitHit = false;
    bool isNews = false;
    int listIndex = -1;  // a list mailing of the gateway's own list
    bool mailingListArea = false;
    std::string newsgroup;
    uint32_t hash = 0;  // the fallback serial: time XOR the header lines' CRC-32
    int64_t bodyStart = 0;
};

}  // namespace qv
