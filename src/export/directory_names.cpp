// directory_names.cpp - case-blind lookups in one folder.

#include "export/directory_names.h"

#include <dirent.h>

#include <memory>

#include "common/text.h"

namespace qv {

// Reads a folder once into memory and answers lookups from that snapshot, so later changes on disk
// show only after another Load. Names keep the folder's order, and an index by ASCII upper case
// points into them. An empty path means the current folder, and a failed open leaves both empty.
bool DirectoryNames::Load(const std::string &dir) {
    names_.clear();
    upper_.clear();
    std::unique_ptr<DIR, int (*)(DIR *)> folder(opendir(dir.empty() ? "." : dir.c_str()),
                                                closedir);
    if (!folder) return false;
    while (dirent *entry = readdir(folder.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The index is taken before the name is appended, and emplace keeps the first of equal
        // keys: with A.OUT at 0 and a.out at 1, Find returns A.OUT.
        upper_.emplace(ToUpperAscii(name), names_.size());
        names_.push_back(std::move(name));
    }
    return true;
}

std::string DirectoryNames::Find(std::string_view name) const {
    auto it = upper_.find(ToUpperAscii(name));
    return it == upper_.end() ? std::string() : names_[it->second];
}

std::vector<std::string> DirectoryNames::WithExtension(std::string_view extension) const {
    std::vector<std::string> out;
    for (const std::string &name : names_) {
        size_t dot = name.rfind('.');
        if (dot != std::string::npos && EqualsNoCase(std::string_view(name).substr(dot + 1), extension))
            out.push_back(name);
    }
    return out;
}

}  // namespace qv
