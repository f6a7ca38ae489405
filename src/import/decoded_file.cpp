// decoded_file.cpp - exclusive creation and complete writes of decoded
// attachment files.

#include "import/decoded_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

DecodedFile::~DecodedFile() { Close(); }

DecodedFile::CreateResult DecodedFile::Create(const std::string &path) {
    Close();
    failed_ = false;
    // O_EXCL also refuses a dangling link, so a planted link can never
    // redirect a stranger's file elsewhere.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
    fd_.reset(fd);
    path_ = path;
    return CreateResult::Created;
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
    }
    return true;
}

bool DecodedFile::Close() {
    if (!fd_) return !failed_;
    if (!fd_.Close()) failed_ = true;
    return !failed_;
}

void DecodedFile::Remove() {
    Close();
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace qv
