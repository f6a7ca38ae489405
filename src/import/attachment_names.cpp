// attachment_names.cpp - reserving and creating the names of decoded files.

#include "import/attachment_names.h"

#include <sys/stat.h>

#include <algorithm>

#include "import/attachment_path.h"

namespace qv {

bool AttachmentNames::Taken(const std::string &path) const {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ||
           std::find(reserved_.begin(), reserved_.end(), path) != reserved_.end();
}

bool AttachmentNames::Claim(NameClaim how, std::string_view dir, std::string_view safeName,
                            DecodedFile &file, std::string &path, bool &autoRenamed) {
    ClaimPath claim = [&](const std::string &candidate) {
        if (how == NameClaim::Create) {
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
    if (!ClaimAttachmentPath(dir, safeName, claim, path, autoRenamed)) return false;
    if (how == NameClaim::Reserve) reserved_.push_back(path);
    return true;
}

void AttachmentNames::Unreserve(const std::string &path) {
    auto it = std::find(reserved_.begin(), reserved_.end(), path);
    if (it != reserved_.end()) reserved_.erase(it);
}

}  // namespace qv
