// attachment_folder.cpp - the folder of a decoded attachment.

#include "import/attachment_folder.h"

#include <sys/stat.h>

#include <string>

namespace qv {

namespace {

// Picks the decode folder or the inbound for an attachment from the flags in its place, and tells
// whether a sender's standing bars it from the inbound. Directories are compared by device and
// inode when their strings differ, so a link or another spelling of the inbound still counts as
// the inbound. A directory that cannot be stat'ed matches only its identical string.
bool SameDirectory(std::string_view a, std::string_view b) {
    if (a == b) return true;
    struct stat sa, sb;
    return ::stat(std::string(a).c_str(), &sa) == 0 && ::stat(std::string(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string_view AttachmentDirectory(const AttachmentPlace &place, std::string_view safeName) {
    if (place.news || place.wrongRoutePassword || place.untrustedSender) return place.decodeDir;
    if (!place.decodeAll) return place.inboundDir;
    if (safeName.empty()) return place.decodeDir;
    bool bundle = place.isMailBundleName != nullptr && place.isMailBundleName(safeName);
    return bundle ? place.inboundDir : place.decodeDir;
}

bool KeptOutOfInbound(const AttachmentPlace &place, std::string_view dir) {
    return (place.wrongRoutePassword || place.untrustedSender) &&
           SameDirectory(dir, place.inboundDir);
}

bool KeptFromInboundBySender(const AttachmentPlace &place, std::string_view safeName) {
    if (!place.wrongRoutePassword && !place.untrustedSender) return false;
    // The choice is run again on a copy with both sender flags cleared, which shows where a
    // trusted sender's file would have gone.
    AttachmentPlace trusted = place;
    trusted.wrongRoutePassword = trusted.untrustedSender = false;
    return SameDirectory(AttachmentDirectory(trusted, safeName), place.inboundDir);
}

}  // namespace qv
