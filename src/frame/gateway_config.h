// gateway_config.h - GatewayConfig: every setting and table of the gateway,
// named by its configuration keyword, with the values it holds before any
// configuration line is read.  Filled once by the configuration reader and
// only read afterwards.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/config_kinds.h"
#include "ftn/fido_domain.h"
#include "ftn/ftn_address.h"

namespace qv {

struct AddrMapEntry {
    FtnAddress fido;
    std::string email;    // at most 127
    std::string replyTo;  // at most 127, may be empty
    std::string name;     // at most 127, may be empty
};

struct CharSetMapEntry {
    std::string fidoName;
    std::string mimeName;
    MapDirection direction = MapDirection::Both;
};

// The Fidonet charset of one area (AreaCharSet), instead of FidoCharSet.
struct AreaCharSetEntry {
    std::string area;     // at most 127, upper-cased
    std::string charset;  // as written: a Fidonet or an iconv name
};

struct QuoteCharEntry {
    char quoteChar = 0;
    uint8_t columnLow = 0, columnHigh = 0;
    uint8_t lettersLow = 0, lettersHigh = 0;
};

struct JunkEntry {
    JunkCategoryKind category = JunkCategoryKind::All;
    std::string pattern;
};

struct AreaMapEntry {
    std::string area;   // at most 127, upper-cased
    std::string group;  // at most 127
    MapDirection direction = MapDirection::Both;
};

struct RouteEntry {
    FtnAddress node;
    std::string email;     // at most 127
    std::string password;  // at most 63, may be empty
    std::string subject;   // at most 127, may be empty
};

struct AliasEntry {
    std::string name;   // at most 127
    std::string email;  // at most 127
};

// An Internet mailing list gated into a Fidonet area.
struct MailingListEntry {
    std::string area;  // stored as written
    std::string address;
    std::string address2;  // may be empty
    std::string matchText;
    std::string truncateText;  // may be empty
    std::string subjectText;   // may be empty
};

struct GatewayConfig {
    FtnAddress FidoAddr;  // zone 0: not set
    bool MapFidoOrg = false;
    bool TransFidoOrg = false;
    uint8_t HeaderInfoField = 0;  // 0 Name, 1 Email
    uint8_t HeaderInfoLines = 2;  // 0, 1 or 2
    std::string NoSpamText;       // at most 63
    std::string PacketPwd;        // at most 8, upper-cased
    std::string DefCharSet = "us-ascii";
    // The node's Fidonet charset; empty: text is not transcoded (unless an
    // AreaCharSet entry names the area's).
    std::string FidoCharSet;
    bool QuoteTo = false;
    uint32_t ImportLimit = 0;  // bytes, 0 = no limit
    uint32_t MaxPKTSize = 0;   // kilobytes, 0 = no limit
    bool SeparateMSG = true;
    uint16_t LineWidth = 72;
    bool UseQP = true;
    std::string Origin;        // at most 63
    std::string Organization;  // at most 127
    JunkActionKind OwnOrgAction = JunkActionKind::Ignore;
    std::string OwnOrgArea = "ARCHIVES";
    JunkActionKind JunkAction = JunkActionKind::Ignore;
    std::string JunkArea = "JUNKMAIL";
    JunkCategoryKind JunkCategory = JunkCategoryKind::All;
    bool JunkFromTo = false;
    uint16_t ExportMaxTo = 0;     // 1 to 1024 after the run's normalisation
    uint16_t ExportMaxXPost = 0;  // 1 to 1024 after the run's normalisation
    std::string EmailArea = "NETMAIL";
    StripKludgesKind StripKludgesEmail = StripKludgesKind::No;
    StripKludgesKind StripKludgesNews = StripKludgesKind::No;
    StripKludgesKind StripKludgesList = StripKludgesKind::No;
    bool StrictFidoMsgID = false;
    KillOriginKind KillOrigin = KillOriginKind::No;
    std::string LogFile;   // at most 79, empty: no log
    std::string TimeZone;  // at most 31
    bool QuickScan = false;
    MailerKind MailerType = MailerKind::None;
    bool ExportAllMail = false;
    std::string InboundDir;  // directories end in a separator
    std::string OutboundDir;
    std::string NetmailDir;
    std::string DecodeDir;
    bool DecodeAll = false;
    std::string SoupDir;
    std::string TempDir;
    uint16_t BaseZone = 0;
    AttachAction AttachMail = AttachAction::Decode;
    AttachAction AttachNews = AttachAction::Ignore;
    uint16_t MaxAttachments = 100;  // decoded or killed per message; 0 = no limit
    MimeTextKind MimeText = MimeTextKind::Raw;
    // Decoded files reach the inbound only from a Route whose password matched.
    bool SecureInbound = false;
    EncodeFormatKind EncodeFormat = EncodeFormatKind::Mime;

    // Tables, in the order of the configuration lines.
    std::vector<AddrMapEntry> AddrMap;  // AddrMap and Personal
    std::vector<FidoDomainEntry> FidoDomain;
    std::vector<CharSetMapEntry> CharSetMap;
    std::vector<AreaCharSetEntry> AreaCharSet;
    std::vector<QuoteCharEntry> QuoteChar;
    std::vector<std::string> QuoteMask;
    std::vector<JunkEntry> JunkFrom;
    std::vector<JunkEntry> JunkSubj;
    std::vector<JunkEntry> JunkStr;
    std::vector<JunkEntry> JunkGroup;
    std::vector<AreaMapEntry> AreaMap;
    std::vector<RouteEntry> Route;
    std::vector<AliasEntry> Alias;
    std::vector<MailingListEntry> MailingList;
    std::vector<std::string> IgnoreMessageText;
    // Lists added by ListConfig lines; the lists themselves live in the
    // run (GatewayRun::lists).
    size_t ListConfigCount = 0;
};

}  // namespace qv
