// attachment_path.h - the name under which a decoded attachment is written.
// The name comes from a stranger: only its last path component is used, and
// a name that is empty, "." or "..", or holds control characters counts as
// no name at all (the file is then numbered "%08lX.ATT").  Names already
// taken are never reused: a taken name is changed by the auto-rename
// sequence (report.zip, report.zi0 ... report.zi9, report.z09 ...), and when
// that runs out a numbered name with the same extension is used.
// Prints nothing.

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

// The stranger's name reduced to a safe file name, or empty for a name-less
// attachment.
std::string SafeAttachmentName(std::string_view rawName);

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
// The same, with the numbered names ("%08lX.<ext>") tried from
// `nextNumber` on; it is moved past the number claimed, so that many
// nameless attachments do not search the same numbers again.
bool ClaimAttachmentPath(std::string_view dir, std::string_view safeName, const ClaimPath &claim,
                         std::string &path, bool &autoRenamed, uint64_t &nextNumber);

// The path without its directory.
std::string_view DisplayName(std::string_view path);

}  // namespace qv
