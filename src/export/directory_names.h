// directory_names.h - DirectoryNames: the names of one folder, looked up
// without regard to case, as outbound, flow file and packet directory
// names are matched (a mailer may write 01240356.OUT or 01240356.out).
// Nothing here prints.

#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

class DirectoryNames {
  public:
    // Lists `dir` (which ends in a separator); false when it cannot be read.
    bool Load(const std::string &dir);
    // The name as it stands in the folder, or empty.
    std::string Find(std::string_view name) const;
    // Every name whose extension (after the last ".") equals `extension`
    // without regard to case, in the order the folder yields them.
    std::vector<std::string> WithExtension(std::string_view extension) const;

  private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, size_t> upper_;  // first of each upper-cased name
};

}  // namespace qv
