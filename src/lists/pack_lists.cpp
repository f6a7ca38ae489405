// pack_lists.cpp - the `pack` command.

#include "lists/pack_lists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_values.h"
#include "common/durable.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "frame/unique_names.h"
#include "lists/list_file_lines.h"
#include "lists/list_limits.h"

namespace qv {

namespace {

constexpr std::string_view kUsersLine = "ListUsers";

// The work file being written: lines collect in a buffer that is written
// out whenever it is full.  Each block written is handed to the disk at
// once, so the sync at the end waits only for the last one.
class PackOutput {
  public:
    explicit PackOutput(int fd) : fd_(fd) { buffer_.reserve(kListScanBuffer); }

    // A line as it was read; a line that is longer than the reader's
    // buffer is copied from the list file itself.
    void Copy(const ListFileLine &line, int from) {
        if (line.whole)
            Put(line.head);
        else
            CopyRange(from, line.offset, line.length);
    }
    // The bytes [offset, end) of the list file, the lines just read: from
    // the reader's buffer while it still holds them, else from the file.
    void Lines(const ListFileLines &lines, int from, int64_t offset, int64_t end) {
        std::string_view held = lines.Since(offset);
        if (static_cast<int64_t>(held.size()) == end - offset)
            Put(held);
        else
            CopyRange(from, offset, end - offset);
    }
    void Put(std::string_view bytes) {
        buffer_ += bytes;
        if (buffer_.size() >= kListScanBuffer) Flush();
    }
    bool Flush() {
        std::string_view rest = buffer_;
        off_t start = written_;
        while (ok_ && !rest.empty()) {
            ssize_t put = ::write(fd_, rest.data(), rest.size());
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) ok_ = false;
            if (put > 0) {
                rest.remove_prefix(static_cast<size_t>(put));
                written_ += put;
            }
        }
        // Only a hint: the sync before the rename makes the file durable.
        if (written_ > start) (void)StartWriteback(fd_, start, written_ - start);
        buffer_.clear();
        return ok_;
    }
    bool Ok() const { return ok_; }

  private:
    void CopyRange(int from, int64_t offset, int64_t length) {
        Flush();
        if (chunk_.empty()) chunk_.resize(kListScanBuffer);
        while (ok_ && length > 0) {
            size_t want = static_cast<size_t>(std::min<int64_t>(length, kListScanBuffer));
            ssize_t got = ::pread(from, chunk_.data(), want, offset);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ok_ = false;
                break;
            }
            buffer_.assign(chunk_.data(), static_cast<size_t>(got));
            Flush();
            offset += got;
            length -= got;
        }
    }

    int fd_;
    std::string buffer_;
    std::vector<char> chunk_;  // what CopyRange reads, made at its first use
    off_t written_ = 0;  // bytes of the work file written so far
    bool ok_ = true;
};

struct PackCounts {
    unsigned long deleted = 0;
    unsigned long erroneous = 0;
};

// The user section: records copied, deleted records and stray lines
// dropped, a record cut short at the end completed.
void PackUsers(GatewayRun &run, const MailList &list, ListFileLines &lines, long lineNumber,
               int from, PackOutput &out, PackCounts &counts) {
    bool verbose = run.options.verbose;
    ListFileLine line;
    ListFileLine record;
    std::string address;  // of a deleted record, for the verbose line
    while (lines.Next(line)) {
        lineNumber++;
        char marker = line.head.empty() ? '\0' : line.head[0];
        if (marker != '+' && marker != '*') {
            counts.erroneous++;
            if (verbose)
                logprintf(run.log, "* removed erroneous line %ld: %s\n", lineNumber,
                          std::string(line.Text()).c_str());
            continue;
        }
        // A member record is written as "+" and its lines as they are in
        // the file, passed on in one piece; a "+" line that is just that is
        // part of the piece.
        bool plainMarker = line.whole && line.head == "+\n";
        int64_t start = plainMarker ? line.offset : -1;
        int64_t end = line.offset + line.length;
        int present = 0;
        while (present < 4 && lines.Next(record)) {
            lineNumber++;
            if (present == 0 && start < 0) start = record.offset;
            if (present == 0 && marker == '*' && verbose) address = record.Text();
            end = record.offset + record.length;
            present++;
        }
        if (marker == '+' && present > 0) {
            if (!plainMarker) out.Put("+\n");
            out.Lines(lines, from, start, end);
            if (!record.HasLineEnd()) out.Put("\n");
        }
        if (marker == '*') {
            counts.deleted++;
            if (verbose)
                logprintf(run.log, "* removed deleted user record %s\n", address.c_str());
            if (present < 4) break;
            continue;
        }
        if (present == 0) break;  // a lone "+" at the end carries nothing
        if (present < 4) {
            if (present < 2) out.Put("\n");
            if (present < 3) out.Put(std::to_string(list.newStatus) + "\n");
            out.Put("\n");
            logprintf(run.log, "* extended partial user record at end of file\n");
            break;
        }
    }
}

// Creates the work file in `dir`: the first free list%04X.tmp.
UniqueFd CreateWorkFile(GatewayRun &run, const std::string &dir, std::string &path) {
    uint16_t number = 0;
    for (int attempt = 0; attempt < 16; attempt++) {
        if (!UniqueNumberedName(run.log, dir, "list", ".tmp", path, number, number)) break;
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600));
        if (fd || errno != EEXIST) return fd;
    }
    return UniqueFd();
}

// Puts the finished work file in the list file's place; the list file is
// unchanged when anything fails.
void ReplaceListFile(GatewayRun &run, const std::string &list, const std::string &work,
                     UniqueFd &to, mode_t mode) {
    bool written = ::fchmod(to.get(), mode & 07777) == 0 && SyncDescriptor(to.get());
    written = to.Close() && written;
    if (!written) {
        logprintf(run.log, "! error writing %s; %s is unchanged\n", work.c_str(), list.c_str());
        ::unlink(work.c_str());
        return;
    }
    if (::rename(work.c_str(), list.c_str()) != 0) {
        logprintf(run.log, "! error renaming %s to %s; %s is unchanged\n", work.c_str(),
                  list.c_str(), list.c_str());
        ::unlink(work.c_str());
        return;
    }
    if (!SyncDirectoryOf(list))
        logprintf(run.log, "! error syncing the folder of %s\n", list.c_str());
}

void PackList(GatewayRun &run, const MailList &list, int number) {
    logprintf(run.log, "Packing list #%d: %s\n", number, list.name.c_str());
    size_t separator = LastPathSeparator(list.file);
    std::string dir = separator == std::string::npos ? "" : list.file.substr(0, separator + 1);
    UniqueFd from(::open(list.file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!from || ::fstat(from.get(), &st) != 0) {
        logprintf(run.log, "! error opening %s for reading\n", list.file.c_str());
        return;
    }
    std::string work;
    UniqueFd to = CreateWorkFile(run, dir, work);
    if (!to) {
        logprintf(run.log, "! error opening %s for writing\n", work.c_str());
        return;
    }
    ListFileLines lines(from.get(), kListScanBuffer);
    PackOutput out(to.get());
    long lineNumber = 0;
    bool users = false;
    ListFileLine line;
    while (!users && lines.Next(line)) {
        lineNumber++;
        out.Copy(line, from.get());
        users = line.HasLineEnd() && EqualsNoCase(line.Text(), kUsersLine);
    }
    PackCounts counts;
    if (users) PackUsers(run, list, lines, lineNumber, from.get(), out, counts);
    if (lines.Failed()) {
        logprintf(run.log, "! error reading %s; it is unchanged\n", list.file.c_str());
        ::unlink(work.c_str());
        return;
    }
    if (counts.deleted + counts.erroneous > 0) {
        logprintf(run.log, "--> removed %lu deleted user records\n", counts.deleted);
        logprintf(run.log, "    + %lu erroneous lines\n", counts.erroneous);
    } else {
        logprintf(run.log, "--> nothing to do\n");
    }
    if (!out.Flush()) {
        logprintf(run.log, "! error writing %s; %s is unchanged\n", work.c_str(),
                  list.file.c_str());
        ::unlink(work.c_str());
        return;
    }
    ReplaceListFile(run, list.file, work, to, st.st_mode);
}

}  // namespace

void PackLists(GatewayRun &run) {
    if (run.lists.lists.empty()) {
        logprintf(run.log, "No lists are configured; cannot PACK\n");
        return;
    }
    int number = 0;
    for (const MailList &list : run.lists.lists) PackList(run, list, ++number);
}

}  // namespace qv
