// attachment_report.cpp - console, log and text lines about attachments.

#include "import/attachment_report.h"

#include <algorithm>
#include <cstdio>

#include "frame/gateway_log.h"
#include "import/import_limits.h"

namespace qv {

namespace {

// Words the lines about attachments for the console, the log and the message text. The small word
// helpers serve both ReportAttachment and AttachmentAnnouncement, so both describe a notice in the
// same terms. Each Report function writes its "\r" straight to stderr before it calls logprintf,
// which keeps it out of the logged line. The functions that return a string print nothing and
// leave its use to the caller.
const char *ActionWord(AttachAction action) {
    switch (action) {
        case AttachAction::Decode:
            return "decoded";
        case AttachAction::Kill:
            return "killed";
        // Leaves the switch for the return below, which also serves a value outside the enum.
        case AttachAction::Ignore:
            break;
    }
    return "ignored";
}

const char *EncodingWord(const AttachmentNotice &notice) { return notice.uu ? "UU" : "MIME"; }

const char *RenamedWord(const AttachmentNotice &notice) {
    return notice.autoRenamed ? " (auto-renamed)" : "";
}

}  // namespace

void ReportAttachment(GatewayLog &log, const AttachmentNotice &notice) {
    std::fputs("\r", stderr);
    // The name is a view that need not end in a zero byte, so its length is passed as the
    // precision of "%.*s".
    logprintf(log, "* %s %s-encoded file %.*s (%ld bytes)%s\n", ActionWord(notice.action),
              EncodingWord(notice), static_cast<int>(notice.name.size()), notice.name.data(),
              notice.bytes, RenamedWord(notice));
}

std::string AttachmentAnnouncement(const AttachmentNotice &notice) {
    char text[kMaxAttachName + 128];
    int length = std::snprintf(
        text, sizeof text, "[Quorvale %s %s-encoded file %.*s (%ld bytes)%s]\r\n",
        ActionWord(notice.action), EncodingWord(notice), static_cast<int>(notice.name.size()),
        notice.name.data(), notice.bytes, RenamedWord(notice));
    if (length <= 0) return {};
    // snprintf returns the length the whole text needs, even when it stored less. The smaller
    // value keeps the copy inside the buffer and leaves out the closing zero: in a buffer of 200
    // bytes, a text of 250 would give 199.
    return std::string(text, std::min(static_cast<size_t>(length), sizeof text - 1));
}

void ReportTooManyAttachments(GatewayLog &log, unsigned limit) {
    std::fputs("\r", stderr);
    logprintf(log, "! More than %u attachments in one message, the rest stays as text\n", limit);
}

void ReportUntrustedFile(GatewayLog &log, std::string_view name, std::string_view folder) {
    std::fputs("\r", stderr);
    // An empty folder stands for "no file is written", so it selects the other wording.
    if (folder.empty())
        logprintf(log, "! File %.*s from an untrusted sender stays as text\n",
                  static_cast<int>(name.size()), name.data());
    else
        logprintf(log, "! File %.*s from an untrusted sender goes to %.*s\n",
                  static_cast<int>(name.size()), name.data(), static_cast<int>(folder.size()),
                  folder.data());
}

std::string HtmlTooLargeNote(uint64_t bytes) {
    // Even two numbers of 20 digits make only 84 characters with the words around them.
    char text[96];
    std::snprintf(text, sizeof text, "! HTML part of %llu bytes not shown (more than %zu)",
                  static_cast<unsigned long long>(bytes), kMaxHtmlPart);
    return text;
}

void ReportHtmlTooLarge(GatewayLog &log, const std::string &note) {
    std::fputs("\r", stderr);
    // The note is passed as an argument, not as the format, so a "%" in it would be printed as it
    // stands.
    logprintf(log, "%s\n", note.c_str());
}

void ReportCannotCreate(GatewayLog &log, const std::string &path) {
    std::fputs("\r", stderr);
    logprintf(log, "! Can't create decoded file %s\n", path.c_str());
}

void ReportWriteError(GatewayLog &log, const std::string &path) {
    std::fputs("\r", stderr);
    logprintf(log, "! Error writing decoded file %s, attachment left as text\n", path.c_str());
}

}  // namespace qv
