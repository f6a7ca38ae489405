// convert_message.h - ConvertMessage: one Fidonet message (header fields in
// FidoMessageInfo, text in the stream) into one Internet mail, news article
// or list mailing appended to the current SOUP reply file of its kind.
//
// Prints the limit and missing-address warnings ("! To/Copy-limit
// exceeded ...", "! XPost-limit exceeded ...", "! No To-address specified
// ..."), "! Error writing %s ..." when the reply file cannot be written,
// and with /verbose one "- from ... to ..." line per message.

#pragma once

#include "export/export_context.h"
#include "export/fido_stream.h"

namespace qv {

enum class ConvertResult : uint8_t {
    Written,  // appended to a reply file (and announced with SeparateMSG Yes)
    Skipped,  // nothing to send: no text, an import-only area, no newsgroup
    Failed,   // the reply file could not be written: the source must stay
};

// Converts the message whose text starts at the stream's position.  On
// return the stream stands just after the text's terminating NUL (or at
// the end of the file), whatever the result.  A written message counts,
// marks the attachment entries it sent as done and hands its sent files'
// removal to the ledger.
ConvertResult ConvertMessage(ExportContext &ctx, FidoStream &stream, const FidoMessageInfo &info,
                             bool useAttachList);

}  // namespace qv
