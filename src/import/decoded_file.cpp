// decoded_file.cpp - decoded attachment files under temporary names.

#include "import/decoded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/durable.h"
#include "common/files.h"
#include "import/import_limits.h"
#include "import/temp_names.h"

namespace qv {

DecodedFile::~DecodedFile() { Forget(); }

void DecodedFile::Forget() {
    // A file that did not get its final name is incomplete: it goes.
    fd_.reset();
    if (!named_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    path_.clear();
    named_ = false;
}

DecodedFile::CreateResult DecodedFile::Create(const std::string &path) {
    Forget();
    failed_ = false;
    named_ = false;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return CreateResult::Exists;
    std::string dir = PathBeforeLastSeparator(path);
    if (!dir.empty()) dir += path[dir.size()];
    // O_EXCL also refuses a dangling link, so a planted link can never
    // redirect a stranger's file elsewhere.
    for (uint64_t tries = 0; tries <= UINT32_MAX; tries++, nextTemp_++) {
        std::string temp = NumberedTempPath(dir, nextTemp_, kDecodedTempSuffix);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return CreateResult::Failed;
        }
        nextTemp_++;
        fd_.reset(fd);
        written_ = 0;
        writeback_.Reset();
        tempPath_ = temp;
        path_ = path;
        return CreateResult::Created;
    }
    return CreateResult::Failed;
}

bool DecodedFile::Write(const unsigned char *bytes, size_t count) {
    if (!fd_ || failed_) return false;
    while (count > 0) {
        ssize_t done = ::write(fd_.get(), bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            failed_ = true;
            return false;
        }
        bytes += done;
        count -= static_cast<size_t>(done);
        written_ += static_cast<uint64_t>(done);
    }
    writeback_.Wrote(fd_.get(), static_cast<off_t>(written_));
    return true;
}

bool DecodedFile::Close() {
    if (!fd_) return !failed_ && named_;
    if (!failed_ && !SyncDescriptor(fd_.get())) failed_ = true;
    if (!fd_.Close()) failed_ = true;
    if (failed_) return false;
    // link() refuses a final name that appeared meanwhile; a file system
    // without hard links gets a rename while the name is still free.
    if (::link(tempPath_.c_str(), path_.c_str()) == 0) {
        ::unlink(tempPath_.c_str());
    } else if (errno == EEXIST || exist(path_) ||
               std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        failed_ = true;
        return false;
    }
    tempPath_.clear();
    named_ = true;
    return true;
}

void DecodedFile::Remove() {
    fd_.reset();
    if (named_ && !path_.empty())
        ::unlink(path_.c_str());
    else if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    path_.clear();
    named_ = false;
}

}  // namespace qv
