// reply_file.cpp - handled records of a reply file, its journal, and its
// deletion or rewrite at the end.

#include "fetcher/reply_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <fstream>

#include "common/durable.h"
#include "fetcher/fetcher_limits.h"

namespace qv {
namespace {

// Device, inode and birth time: a file made anew under the same name (even
// on a reused inode) has another identity; appending to it keeps it.
std::string Identity(int fd) {
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0) return "";
    std::string id = "qv-sent " + std::to_string(st.stx_dev_major) + ":" +
                     std::to_string(st.stx_dev_minor) + " " + std::to_string(st.stx_ino);
    if (st.stx_mask & STATX_BTIME)
        id += " " + std::to_string(st.stx_btime.tv_sec) + "." +
              std::to_string(st.stx_btime.tv_nsec);
    return id;
}

std::string WithExtension(const std::string &path, const char *ext) {
    size_t dot = path.rfind('.');
    size_t sep = path.find_last_of("/\\");
    std::string base = dot != std::string::npos && (sep == std::string::npos || dot > sep)
                           ? path.substr(0, dot)
                           : path;
    return base + ext;
}

bool CopyRange(FILE *from, int64_t start, int64_t end, int to) {
    if (fseeko(from, static_cast<off_t>(start), SEEK_SET) != 0) return false;
    std::unique_ptr<char[]> block(new char[kSocketSendBuffer]);
    while (start < end) {
        size_t want = static_cast<size_t>(
            end - start < static_cast<int64_t>(kSocketSendBuffer) ? end - start
                                                                  : kSocketSendBuffer);
        size_t got = std::fread(block.get(), 1, want, from);
        if (got == 0) return std::ferror(from) == 0;  // the file ends early
        for (size_t done = 0; done < got;) {
            ssize_t n = ::write(to, block.get() + done, got - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        start += static_cast<int64_t>(got);
    }
    return true;
}

}  // namespace

std::string ReplyFile::JournalPath() const { return WithExtension(path_, ".SNT"); }

bool ReplyFile::Open(const std::string &path, bool testmode) {
    path_ = path;
    testmode_ = testmode;
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) return false;
    struct stat st {};
    if (::fstat(fileno(file_.get()), &st) != 0) {
        file_.reset();
        return false;
    }
    size_ = st.st_size;
    cursor_ = std::make_unique<SoupFileCursor>(fileno(file_.get()));
    identity_ = Identity(fileno(file_.get()));
    std::ifstream in(JournalPath());
    std::string line;
    if (!identity_.empty() && std::getline(in, line) && line == identity_) {
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            done_.insert(std::strtoll(line.c_str(), nullptr, 10));
            handled_ = true;
        }
    }
    return true;
}

void ReplyFile::MarkHandled(const RecordRange &record) {
    handled_ = true;
    if (testmode_) return;
    if (!journal_) {
        // A journal of another file of this name (or of a killed rewrite)
        // is replaced; one of this file is carried on.
        std::string journal = JournalPath();
        if (done_.empty()) ::unlink(journal.c_str());
        journal_.reset(::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                              0644));
        if (journal_ && done_.empty()) {
            std::string head = identity_ + "\n";
            if (::write(journal_.get(), head.data(), head.size()) < 0) journal_.reset();
        }
    }
    if (journal_) {
        std::string entry = std::to_string(record.start) + "\n";
        if (::write(journal_.get(), entry.data(), entry.size()) < 0) journal_.reset();
    }
}

bool ReplyFile::Rewrite(KerloLog &log, int64_t size) {
    std::string fresh = WithExtension(path_, ".NEW");
    ::unlink(fresh.c_str());  // what a killed rewrite left
    UniqueFd out(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    bool ok = static_cast<bool>(out);
    for (const RecordRange &r : keep_) ok = ok && CopyRange(file_.get(), r.start, r.end, out.get());
    if (keepFrom_ >= 0) ok = ok && CopyRange(file_.get(), keepFrom_, size, out.get());
    ok = ok && SyncDescriptor(out.get());
    ok = out.Close() && ok;
    ok = ok && ::rename(fresh.c_str(), path_.c_str()) == 0 && SyncDirectoryOf(path_);
    if (!ok) {
        logprintf(log, "! Cannot rewrite message file %s: %s\n", path_.c_str(), std::strerror(errno));
        ::unlink(fresh.c_str());
    }
    return ok;
}

bool ReplyFile::Finish(KerloLog &log) {
    bool ok = true;
    // A file with nothing kept goes (also one that held no message); one
    // with something kept is rewritten only when something else was handled.
    if (!testmode_ && (handled_ || !AnyKept())) {
        struct stat st {};
        int64_t size = ::fstat(fileno(file_.get()), &st) == 0 ? st.st_size : 0;
        if (AnyKept()) {
            ok = Rewrite(log, size);
        } else if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
            logprintf(log, "! Cannot delete message file %s: %s\n", path_.c_str(),
                      std::strerror(errno));
            ok = false;
        } else {
            SyncDirectoryOf(path_);
        }
        // The journal goes once the file it describes is gone or replaced.
        journal_.reset();
        if (ok) ::unlink(JournalPath().c_str());
    }
    cursor_.reset();
    file_.reset();
    return ok;
}

}  // namespace qv
