// attachment_path.h - where a decoded attachment goes and under which name.
// The name comes from a stranger: only its last path component is used, and
// a name that is empty, "." or "..", or holds control characters counts as
// no name at all (the file is then numbered "%08lX.ATT").  Names already
// taken are never reused: a taken name is changed by the auto-rename
// sequence (report.zip, report.zi0 ... report.zi9, report.z09 ...), and when
// that runs out a numbered name with the same extension is used.
// Prints nothing.

#pragma once

#include <functional>
#include <string>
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
    std::string_view decodeDir;                     // DecodeDir, with its trailing separator
    std::string_view inboundDir;                    // InboundDir, with its trailing separator
    MailBundleNameTest isMailBundleName = nullptr;  // none: no name is a bundle
};

// The stranger's name reduced to a safe file name, or empty for a name-less
// attachment.
std::string SafeAttachmentName(std::string_view rawName);

// The directory for an attachment of that (safe) name.  News and mail that
// failed its Route password go to DecodeDir, so neither can put packets or
// bundles into the tosser's inbound.
std::string_view AttachmentDirectory(const AttachmentPlace &place, std::string_view safeName);

// One step of the auto-rename sequence on `name` (a name without directory);
// `pos` is the character changed from now on (start it at name.size() - 1).
// False when the sequence has run out.
bool NextRenameCandidate(std::string &name, size_t &pos);

// How a candidate path is claimed: probing (first pass) or creating the
// file exclusively (second pass).
enum class ClaimResult { Claimed, Taken, Failed };
using ClaimPath = std::function<ClaimResult(const std::string &path)>;

// Finds and claims the path of an attachment with safe name `safeName` (may
// be empty) in `dir`.  `autoRenamed` is set when the file got another name
// than the sender gave.  False when `claim` failed or no name was free.
bool ClaimAttachmentPath(std::string_view dir, std::string_view safeName, const ClaimPath &claim,
                         std::string &path, bool &autoRenamed);

// The path without its directory.
std::string_view DisplayName(std::string_view path);

}  // namespace qv
