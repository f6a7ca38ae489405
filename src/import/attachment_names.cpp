// attachment_names.cpp - reserving and creating the names of decoded files.

#include "import/attachment_names.h"

#include <sys/stat.h>

#include "import/attachment_path.h"
#include "import/temp_names.h"

namespace qv {

bool AttachmentNames::Taken(const std::string &path) const {
    // The import's own temporary names are never given to an attachment:
    // the next run would remove such a file as a leftover.
    if (IsImportTempName(DisplayName(path))) return true;
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 || reserved_.count(path) != 0;
}

bool AttachmentNames::Claim(NameClaim how, std::string_view dir, std::string_view safeName,
                            DecodedFile &file, std::string &path, bool &autoRenamed) {
    ClaimPath claim = [&](const std::string &candidate) {
        probes_++;
        if (how == NameClaim::Create && !IsImportTempName(DisplayName(candidate))) {
            switch (file.Create(candidate)) {
                case DecodedFile::CreateResult::Created:
                    return ClaimResult::Claimed;
                case DecodedFile::CreateResult::Exists:
                    return ClaimResult::Taken;
                case DecodedFile::CreateResult::Failed:
                    return ClaimResult::Failed;
            }
        }
        return Taken(candidate) ? ClaimResult::Taken : ClaimResult::Claimed;
    };
    if (!ClaimAttachmentPath(dir, safeName, claim, path, autoRenamed, next_)) return false;
    if (how == NameClaim::Reserve) reserved_.insert(path);
    return true;
}

void AttachmentNames::Unreserve(const std::string &path) { reserved_.erase(path); }

}  // namespace qv
