// write_attachments.h - WriteAttachments: one MIME part for every file that
// the subject of a file-attach message names, found through the flow
// file's attachment list where the message came from the outbound.  Only
// regular files are sent; a file that cannot be opened is passed over with
// a "! " line.  Prints "* %s-encoding %s" for every file sent.
//
// What becomes of a sent file (deleted for "^" and KFS, truncated for "#"
// and TFS) is returned, not done: the caller has it done once the message
// is announced in REPLIES.

#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_context.h"

namespace qv {

enum class AfterSend : uint8_t { Keep, Delete, Truncate };

struct SentFile {
    std::string path;
    AfterSend action = AfterSend::Keep;
};

struct AttachmentOutcome {
    std::vector<size_t> sentEntries;  // indexes into the attachment list
    std::vector<SentFile> files;
};

inline constexpr const char *kMimeBoundary = "+=Quorvale=+";

// Writes the parts after the text part; the caller writes the closing
// boundary.  `kill` and `truncate` are the message's FLAGS KFS and TFS.
// False on a write error.
bool WriteAttachments(ExportContext &ctx, std::FILE *out, std::string_view subject,
                      bool useAttachList, bool kill, bool truncate, AttachmentOutcome &outcome);

// A file's base name as it may stand in a header parameter and a UU
// "begin" line: quotes, backslashes and control characters become "_".
std::string SafeFileName(std::string_view name);

}  // namespace qv
