// header_block.h - the Internet header block of an exported message, in
// its fixed order: Bcc (list mailing) or Newsgroups or To/Cc/Bcc, From,
// Reply-to (and Sender, Errors-To, Return-Path of a list mailing),
// Subject, Date, Message-ID, In-Reply-To or References, Organization,
// X-Comment-To, X-MailPassword, X-MailConverter or X-MailServer, and the
// MIME headers up to the empty line that ends the block.
//
// Every value is written as one line: control characters that a Fidonet
// field or kludge may hold (a line feed among them) become blanks, so no
// message can add header lines of its own.  Where the message's charsets
// are known (ExportCharsets), names, subjects, Organization and
// X-Comment-To with eight-bit characters are written as encoded words,
// folded onto continuation lines.  Nothing here prints.

#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "export/export_context.h"
#include "export/export_message.h"
#include "export/export_state.h"

namespace qv {

// Whether the Subject is a Route's subject text (for a file-attach message
// that carries a mail packet or bundle) instead of the Fidonet subject.
bool RouteSubjectApplies(const ExportContext &ctx, const FidoMessageInfo &info);

// Writes the header block up to and including its empty line.  False on
// a write error.
bool WriteHeaderBlock(ExportContext &ctx, const FidoMessageInfo &info, const ExportMessage &msg,
                      bool eightBit, std::FILE *out);

}  // namespace qv
