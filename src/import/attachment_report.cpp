// attachment_report.cpp - console, log and text lines about attachments.

#include "import/attachment_report.h"

#include <algorithm>
#include <cstdio>

#include "frame/gateway_log.h"
#include "import/import_limits.h"

namespace qv {

namespace {

const char *ActionWord(AttachAction action) {
    switch (action) {
        case AttachAction::Decode:
            return "decoded";
        case AttachAction::Kill:
            return "killed";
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
    return std::string(text, std::min(static_cast<size_t>(length), sizeof text - 1));
}

void ReportTooManyAttachments(GatewayLog &log, unsigned limit) {
    std::fputs("\r", stderr);
    logprintf(log, "! More than %u attachments in one message, the rest stays as text\n", limit);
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
