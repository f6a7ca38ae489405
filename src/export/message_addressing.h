// message_addressing.h - the address and area rules of an exported
// message, after its header scan: the origin corrected by the MSGID, the
// aliases, the charset, whether it is mail, news or a list mailing (and to
// which group or list), and the From and Reply-to addresses.  Nothing here
// prints.

#pragma once

#include <string>
#include <string_view>

#include "export/export_message.h"
#include "export/list_mailing.h"
#include "frame/gateway_config.h"

namespace qv {

// Step 4: the origin taken from a MSGID that names a Fidonet address, and
// the fallback serial (msg.hash) for a MSGID serial of 0.
void ApplyMsgIdOrigin(ExportMessage &msg);

// Step 5: Alias names among the recipients become their e-mail addresses.
void ApplyAliases(const GatewayConfig &config, ExportMessage &msg);

// Step 6: DefCharSet, or the MIME name of the first CharSetMap entry (not
// import-only) whose Fidonet name begins with the CHRS text.
void ChooseCharset(const GatewayConfig &config, ExportMessage &msg);

// The MIME charset of text whose CHRS text is `chrs` (the level after "#"
// or none): the MIME name of the first CharSetMap entry (not import-only)
// whose Fidonet name begins with it, else DefCharSet; at most 127
// characters.
std::string MimeCharsetFor(const GatewayConfig &config, std::string_view chrs);

// Step 7: mail, news (with its newsgroup) or a list mailing.  False when
// the message is not to be sent at all (an import-only AreaMap, or news
// without a newsgroup).
bool ClassifyArea(const GatewayConfig &config, ExportListHooks &lists, ExportMessage &msg);

// Step 8: the From address (AddrMap, else the Fidonet address when
// MapFidoOrg is on), the Reply-to address and the From comment.
void ChooseFromAddress(const GatewayConfig &config, std::string_view fromName,
                       ExportMessage &msg);

}  // namespace qv
