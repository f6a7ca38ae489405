// attachment_report.h - what the import says about decoded attachments:
// on the console and in the log "* %s %s-encoded file %s (%ld bytes)%s" for
// each finished attachment and the "! " lines when a file cannot be created
// or written; in the Fidonet text the announcement "[Quorvale ...]" at the
// attachment's place.  Each console line starts with "\r" (console only),
// so that it does not follow the progress display.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/config_kinds.h"

namespace qv {

class GatewayLog;

// One finished attachment.
struct AttachmentNotice {
    AttachAction action = AttachAction::Ignore;  // decoded, killed or ignored
    bool uu = false;                             // UU block (else MIME)
    std::string_view name;                       // the file name, without directory
    long bytes = 0;
    bool autoRenamed = false;  // the file got another name than the sender gave
};

// "* decoded MIME-encoded file NAME (N bytes)[ (auto-renamed)]".
void ReportAttachment(GatewayLog &log, const AttachmentNotice &notice);
// The same as the text's announcement line "[Quorvale ...]" CR LF.
std::string AttachmentAnnouncement(const AttachmentNotice &notice);

// "! More than %u attachments in one message, the rest stays as text".
void ReportTooManyAttachments(GatewayLog &log, unsigned limit);

// SecureInbound kept a sender's file out of the inbound: "! File %s from
// an untrusted sender goes to %s" (the folder), or, with no folder,
// "... stays as text".
void ReportUntrustedFile(GatewayLog &log, std::string_view name, std::string_view folder);

// An HTML part too large to render: the line that stands in the text
// instead, "! HTML part of %llu bytes not shown (more than %zu)", also
// printed and logged by ReportHtmlTooLarge.
std::string HtmlTooLargeNote(uint64_t bytes);
void ReportHtmlTooLarge(GatewayLog &log, const std::string &note);

// "! Can't create decoded file %s".
void ReportCannotCreate(GatewayLog &log, const std::string &path);
// "! Error writing decoded file %s, attachment left as text".
void ReportWriteError(GatewayLog &log, const std::string &path);

}  // namespace qv
