// attachment_folder.h - the folder a decoded attachment goes to.  Mail
// attachments go to the inbound (or, with DecodeAll, all but packets and
// bundles to DecodeDir); news, mail that failed its Route password and,
// with SecureInbound, mail from a sender without a matching Route password
// go to DecodeDir, so that none of them can put packets or bundles into
// the tosser's inbound.  Prints nothing.

#pragma once

#include <string_view>

namespace qv {

// The test that a name is a Fidonet mail packet or bundle name (the frame's
// IsMailBundleName).
using MailBundleNameTest = bool (*)(std::string_view name);

// What decides the directory of an attachment.
struct AttachmentPlace {
    bool news = false;                              // AREAS kind news (else mail)
    bool decodeAll = false;                         // DecodeAll
    bool wrongRoutePassword = false;                // the mail failed its Route password check
    bool untrustedSender = false;                   // SecureInbound: no Route password matched
    std::string_view decodeDir;                     // DecodeDir, with its trailing separator
    std::string_view inboundDir;                    // InboundDir, with its trailing separator
    MailBundleNameTest isMailBundleName = nullptr;  // none: no name is a bundle
};

// The directory for an attachment of that (safe) name.
std::string_view AttachmentDirectory(const AttachmentPlace &place, std::string_view safeName);

// Whether `dir` may not receive the attachment at all: a mail that failed
// its Route password (or, with SecureInbound, matched none) never writes
// into the inbound, also not when DecodeDir is the inbound itself.
bool KeptOutOfInbound(const AttachmentPlace &place, std::string_view dir);

// Whether the attachment goes elsewhere than it would from a trusted
// sender: it would have gone to the inbound.
bool KeptFromInboundBySender(const AttachmentPlace &place, std::string_view safeName);

}  // namespace qv
