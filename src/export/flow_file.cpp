// flow_file.cpp - reading and atomically rewriting flow files.

#include "export/flow_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/durable.h"
#include "common/unique_fd.h"

namespace qv {

// Reads a flow file into lines and takes handled entries out of it. RewriteFlowFile reads the file
// anew through ReadFlowLines, strikes out the handled lines, and asks IsFlowEntry about the rest
// to choose between removing the file and replacing it. A replacement is written beside the file
// and synced before the rename, so the path shows the old content or the new, not a half-written
// file.
bool ReadFlowLines(const std::string &path, std::vector<std::string> &lines) {
    lines.clear();
    UniqueFile file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    std::string line;
    int c;
    bool any = false;
    while ((c = getc_unlocked(file.get())) != EOF) {
        any = true;
        if (c == '\n') {
            while (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            // The move leaves the string with an unspecified value, so it is cleared before the
            // next line is built in it.
            line.clear();
            any = false;
            continue;
        }
        line.push_back(static_cast<char>(c));
    }
    // A last line without line end counts as a line.
    if (any) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return !std::ferror(file.get());
}

bool IsFlowEntry(const std::string &line) { return !line.empty() && line[0] != '~'; }

bool RewriteFlowFile(const std::string &path, const std::vector<std::string> &handled) {
    if (handled.empty()) return true;
    std::vector<std::string> lines;
    if (!ReadFlowLines(path, lines)) return errno == ENOENT;
    std::vector<bool> gone(lines.size(), false);
    // Each handled text strikes out one line not struck yet: with lines A, A, B and handled A, one
    // A stays. A text that is not found is passed over.
    for (const std::string &h : handled) {
        for (size_t i = 0; i < lines.size(); i++) {
            if (!gone[i] && lines[i] == h) {
                gone[i] = true;
                break;
            }
        }
    }
    std::string text;
    bool entries = false;
    for (size_t i = 0; i < lines.size(); i++) {
        if (gone[i]) continue;
        entries = entries || IsFlowEntry(lines[i]);
        text += lines[i];
        text += "\n";
    }
    // Empty lines and lines marked "~" do not keep the file; one already gone counts as removed.
    if (!entries) return (unlink(path.c_str()) == 0 || errno == ENOENT) && SyncDirectoryOf(path);
    std::string temp = path + ".qvt";
    unlink(temp.c_str());  // left by a run that was killed
    UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return false;
    bool ok = write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              SyncDescriptor(fd.get());
    ok = fd.Close() && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return SyncDirectoryOf(path);
}

}  // namespace qv
