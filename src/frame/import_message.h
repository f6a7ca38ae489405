// import_message.h - ImportMessage, the Internet message in work during
// import.  One instance serves the whole run: it is reset before each
// message, filled by the header pass (addresses, names, identifiers, date,
// target area, addressing), completed by the junk and attachment passes,
// and formatted into a packed Fidonet message by the packet writer.  The
// mailing-list code reads it for list commands and postings.
// Text fields hold at most kMaxText characters unless noted.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/limits.h"
#include "frame/frame_limits.h"
#include "ftn/ftn_address.h"
#include "ftn/msg_id.h"

namespace qv {

// Message kind during import; decides the Fidonet form of the message.
enum class ImportKind : uint8_t { Mail = 0, News = 1, List = 2 };

// Junk reasons; the packet writer names them in the JUNKMAIL kludge.
enum class JunkReason : uint8_t {
    None = 0,
    From = 1,
    Subject = 2,
    Body = 3,
    Group = 4,
    FromEqualsTo = 5,
    ImportExport = 6,
};

// Commands of a message sent to a list address.
enum class ListCommand : uint8_t { None = 0, Subscribe = 1, Unsubscribe = 2, ChangePass = 3 };

enum class RecipientKind : uint8_t { To = 0, Cc = 1, Bcc = 2 };

// A recipient beyond the first (To, Cc or Bcc); at most kMaxImportRecipients.
struct FurtherRecipient {
    RecipientKind kind = RecipientKind::To;
    std::string address;
    std::string name;
};

// The message's Date header, broken down.  A message without a Date header
// keeps 1 January 1970, 00:00:00.
struct ImportDate {
    int year = 1970;  // full year
    int month = 1;    // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::string zone;  // zone text as written ("+0200", "GMT"), not applied
};

struct ImportMessage {
    // Addresses and names as taken from the headers (then defaulted).
    std::string senderAddress;
    std::string senderName;
    std::string recipientAddress;
    std::string recipientName;
    std::string replyAddress;
    std::string replyName;
    std::vector<FurtherRecipient> furtherRecipients;

    std::string subject;
    std::string sender;        // "Sender:"
    std::string xFrom;         // "X-From:"
    std::string organization;  // "Organization:"
    std::string messageId;     // without angle brackets
    std::string replyId;       // In-Reply-To / References, without angle brackets
    std::string mailPassword;  // "X-MailPassword:", at most kMaxShortText
    std::string charset;
    std::string contentType;
    std::string contentTransferEncoding;
    ImportDate date;

    std::string newsgroup;                 // first group of "Newsgroups:"
    std::vector<std::string> crossPosted;  // further groups, at most kMaxImportGroups

    std::string quoteName;  // name found by quote recognition
    std::string quoteAddress;

    // Resolution.
    std::string targetArea;   // upper case; "NETMAIL" means netmail
    std::string fidoCharset;  // CHRS name; empty: no CHRS kludge
    // When the node transcodes (FidoCharSet, AreaCharSet): the iconv name
    // of the charset the body is written in (empty: as received), whether
    // fields and lines are cut on UTF-8 character boundaries, and that
    // eight-bit bytes count as letters where a long line is broken.
    std::string textCharset;
    bool fidoUtf8 = false;
    bool eightBitLetters = false;
    FtnAddress destination;
    FtnAddress origin;
    ImportKind kind = ImportKind::Mail;
    JunkReason junkReason = JunkReason::None;
    bool ownOrg = false;
    bool ignoredText = false;
    int listIndex = -1;  // gateway list of a list address, -1 none
    ListCommand listCommand = ListCommand::None;
    std::string truncateText;  // from the matching MailingList entry
    bool routedSender = false;
    bool wrongRoutePassword = false;
    FidoIdForm fidoMessageId;  // see GatewayIdToFido
    FidoIdForm fidoReplyId;

    // Second pass.
    long partNumber = 1;
    long partCount = 1;
    bool hasFiles = false;      // decoded attachment files
    std::string attachSubject;  // decoded file names, the subject of a file attach
    std::string junkToName;     // to-name before junk redirection
    int64_t bodyStart = 0;      // offset of the body in the message file

    // Everything back to its default.  Assigned from a default record
    // rather than moved from one, so the strings keep their buffers and a
    // run allocates nothing per message for them.
    void Reset() {
        static const ImportMessage kFresh;
        *this = kFresh;
    }
};

}  // namespace qv
