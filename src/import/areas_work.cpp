// areas_work.cpp - the AREAS work file of the import.

#include "import/areas_work.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/durable.h"
#include "common/files.h"
#include "common/soup_index.h"
#include "common/unique_fd.h"
#include "import/import_limits.h"

namespace qv {

namespace {

// Appends the lines of `path` that `lines` does not hold yet.
bool ReadLines(const std::string &path, std::vector<std::string> &lines, int &error) {
    UniqueFile file(std::fopen(path.c_str(), "r"));
    if (!file) {
        error = errno;
        return false;
    }
    std::string line;
    // Drops repeats within one file as well as across files, and keeps the order of first
    // appearance.
    while (ReadSoupIndexLine(file.get(), kMaxAreasLine, line))
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    // The loop ends the same way at the end of the file and on a read error. Without this test a
    // partial list would pass as whole and replace the full one.
    if (std::ferror(file.get())) {
        error = EIO;
        return false;
    }
    return true;
}

// Writes the lines into `files.next` and puts it in place of `target`.
bool ReplaceWithLines(const AreasFiles &files, const std::string &target,
                      const std::vector<std::string> &lines, int &error) {
    ::unlink(files.next.c_str());
    // O_EXCL insists on a new file, which is why any leftover of an earlier run is removed first.
    UniqueFd fd(
        ::open(files.next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
        error = errno;
        return false;
    }
    std::string text;
    for (const std::string &line : lines) text.append(line).push_back('\n');
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            ::unlink(files.next.c_str());
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The order matters: the contents reach the disk before the rename gives them the target's
    // name, and the directory sync then makes the rename last. A crash leaves the old file or the
    // complete new one.
    if (!SyncDescriptor(fd.get()) || !fd.Close() ||
        std::rename(files.next.c_str(), target.c_str()) != 0 || !SyncDirectoryOf(target)) {
        // Saved before the unlink below, which may change errno.
        error = errno;
        ::unlink(files.next.c_str());
        return false;
    }
    return true;
}

}  // namespace

AreasFiles AreasFilesOf(const std::string &soupDir) {
    // The names are joined without a separator, so `soupDir` must end in a slash.
    return {soupDir + "AREAS", soupDir + "AREAS.QVW", soupDir + "AREAS.QVN"};
}

AreasTake TakeAreas(const AreasFiles &files, int &error) {
    error = 0;
    bool work = exist(files.work);
    bool areas = exist(files.areas);
    if (!work && !areas) return AreasTake::Missing;
    if (!work) {
        // The rename claims the whole list in one step; an AREAS that appears later is a separate
        // file.
        if (std::rename(files.areas.c_str(), files.work.c_str()) != 0 ||
            !SyncDirectoryOf(files.work)) {
            error = errno;
            return AreasTake::Failed;
        }
        return AreasTake::Taken;
    }
    if (areas) {
        // A killed run left its work file and kerlo has fetched since.
        std::vector<std::string> lines;
        // Lines of the work file come first: a, b there and b, c in AREAS give a, b, c.
        if (!ReadLines(files.work, lines, error) || !ReadLines(files.areas, lines, error) ||
            !ReplaceWithLines(files, files.work, lines, error))
            return AreasTake::Failed;
        // AREAS goes only after the merged work file is durable. A crash in between leaves both,
        // and the next run merges them to the same list.
        if (::unlink(files.areas.c_str()) != 0 || !SyncDirectoryOf(files.areas)) {
            error = errno;
            return AreasTake::Failed;
        }
    }
    return AreasTake::Taken;
}

bool PutBackAreas(const AreasFiles &files, const std::vector<std::string> &keep, int &error) {
    error = 0;
    // The kept lines are durable in AREAS before the work file goes, so a crash between the two
    // steps loses none; TakeAreas then finds both and merges them. With nothing to keep, AREAS is
    // not touched.
    if (!keep.empty() && !ReplaceWithLines(files, files.areas, keep, error)) return false;
    if (::unlink(files.work.c_str()) != 0 || !SyncDirectoryOf(files.work)) {
        error = errno;
        return false;
    }
    return true;
}

}  // namespace qv
