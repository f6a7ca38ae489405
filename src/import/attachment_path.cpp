// attachment_path.cpp - safe names and the auto-rename sequence of decoded
// attachment files.

#include "import/attachment_path.h"

#include <cinttypes>
#include <cstdio>

#include "common/text.h"
#include "import/import_limits.h"

namespace qv {

namespace {

// Turns a sender's file name into a path that the caller's claim callback accepts.
// ClaimAttachmentPath tries the name itself, then the names NextRenameCandidate makes from it, and
// last the numbers of ClaimNumbered; an empty name or one with "*" goes straight to the numbers.
// Only Taken moves the search on, while Claimed and Failed end it at once. Nothing here looks at
// the disk itself, so what counts as taken is up to the callback.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The extension a numbered name keeps: after the last ".", at most 7
// characters, "ATT" when there is none or it holds "*".
std::string NumberedExtension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return "ATT";
    // "a.tar.gz" gives "gz"; "report." has nothing after its dot and gets "ATT".
    std::string_view ext = name.substr(dot + 1);
    if (ext.empty() || ext.find('*') != std::string_view::npos) return "ATT";
    return CopyCut(ext, kMaxAttachExtension);
}

// The first "%08lX.<ext>" in dir from number `next` on that can be claimed.
bool ClaimNumbered(std::string_view dir, std::string_view ext, const ClaimPath &claim,
                   std::string &path, uint64_t &next) {
    char number[16];
    // One full round of the 32-bit numbers at most: from FFFFFFFF the second try is masked to
    // 00000000. The loop variable needs 64 bits, since a 32-bit one could never exceed UINT32_MAX
    // and the loop would not end.
    for (uint64_t tries = 0; tries <= UINT32_MAX; tries++) {
        uint64_t counter = (next + tries) & UINT32_MAX;
        std::snprintf(number, sizeof number, "%08" PRIX64 ".", counter);
        path.assign(dir).append(number).append(ext);
        ClaimResult result = claim(path);
        if (result == ClaimResult::Claimed) {
            // After FFFFFFFF this stores 100000000 hex, which the mask turns into 0 on the next
            // call.
            next = counter + 1;
            return true;
        }
        if (result == ClaimResult::Failed) return false;
    }
    return false;
}

}  // namespace

std::string SafeAttachmentName(std::string_view rawName) {
    // Both kinds of slash count on every platform: "C:\dir\a.zip" gives "a.zip", and "dir/" leaves
    // nothing and so no name.
    size_t cut = rawName.find_last_of("/\\");
    std::string_view name = cut == std::string_view::npos ? rawName : rawName.substr(cut + 1);
    if (name.empty() || name == "." || name == "..") return {};
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return {};
    }
    return std::string(name);
}

bool NextRenameCandidate(std::string &name, size_t &pos) {
    if (name.empty() || pos >= name.size()) return false;
    for (;;) {
        // With report.zip, "p" becomes 0 and counts up to report.zi9; then the 9 stays and "i"
        // becomes 0, giving report.z09, then report.z19.
        char &c = name[pos];
        if (!IsAsciiDigit(c)) {
            c = '0';
            return true;
        }
        if (c < '9') {
            c++;
            return true;
        }
        // A "9" stays; the character before it is changed from now on.
        if (pos == 0) return false;
        pos--;
        // The dot keeps its place: report.999 is followed by repor0.999.
        if (name[pos] == '.') {
            if (pos == 0) return false;
            pos--;
        }
        if (IsSeparator(name[pos])) return false;
    }
}

bool ClaimAttachmentPath(std::string_view dir, std::string_view safeName, const ClaimPath &claim,
                         std::string &path, bool &autoRenamed) {
    uint64_t next = 0;
    return ClaimAttachmentPath(dir, safeName, claim, path, autoRenamed, next);
}

bool ClaimAttachmentPath(std::string_view dir, std::string_view safeName, const ClaimPath &claim,
                         std::string &path, bool &autoRenamed, uint64_t &nextNumber) {
    autoRenamed = false;
    if (safeName.empty()) return ClaimNumbered(dir, "ATT", claim, path, nextNumber);
    if (safeName.find('*') != std::string_view::npos) {
        autoRenamed = true;
        return ClaimNumbered(dir, NumberedExtension(safeName), claim, path, nextNumber);
    }
    path.assign(dir).append(safeName);
    ClaimResult result = claim(path);
    if (result != ClaimResult::Taken) return result == ClaimResult::Claimed;
    autoRenamed = true;
    std::string name(safeName);
    // The empty name was handled above, so this cannot wrap below zero.
    size_t pos = name.size() - 1;
    while (NextRenameCandidate(name, pos)) {
        path.assign(dir).append(name);
        result = claim(path);
        if (result != ClaimResult::Taken) return result == ClaimResult::Claimed;
    }
    // Every name of the sequence is taken: a numbered name, never an
    // existing file.
    return ClaimNumbered(dir, NumberedExtension(safeName), claim, path, nextNumber);
}

std::string_view DisplayName(std::string_view path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace qv
