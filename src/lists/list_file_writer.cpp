// list_file_writer.cpp - appending, checking and deleting member records.

#include "lists/list_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/durable.h"
#include "common/text.h"
#include "lists/list_file_lines.h"
#include "lists/list_limits.h"

namespace qv {

std::string FormatListRecord(const ListUser &user) {
    return "+\n" + user.address + "\n" + user.name + "\n" + std::to_string(user.status) + "\n" +
           user.password + "\n";
}

bool ListFileWriter::Open() {
    if (fd_) return true;
    fd_.reset(::open(list_.file.c_str(), O_RDWR | O_CLOEXEC));
    return static_cast<bool>(fd_);
}

bool ListFileWriter::WriteAt(std::string_view bytes, int64_t offset) {
    while (!bytes.empty()) {
        ssize_t put = ::pwrite(fd_.get(), bytes.data(), bytes.size(), offset);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(put));
        offset += put;
    }
    return true;
}

// The lines that complete a record cut short at the end of the file; a
// record that cannot become a member is marked deleted first.
bool ListFileWriter::CompletePartialRecord(std::string &prefix) {
    ListPartialRecord &partial = list_.partial;
    bool member = partial.marker == '+' && partial.linesPresent > 0;
    if (partial.marker == '+' && !member) {
        // On the disk before the lines behind it: a lone "+" followed by
        // four empty lines would be a member without address.
        if (!WriteAt("*", partial.offset) || !SyncDescriptor(fd_.get())) return false;
        partial.marker = '*';
    }
    for (int line = partial.linesPresent; line < 4; line++) {
        if (member && line == 2) prefix += std::to_string(list_.newStatus);
        prefix += '\n';
    }
    return true;
}

bool ListFileWriter::Append(const ListUser &user, int64_t &offset) {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return false;
    int64_t size = st.st_size;
    std::string prefix;
    char last = '\n';
    if (size > 0 && ::pread(fd_.get(), &last, 1, size - 1) != 1) return false;
    if (last != '\n') prefix += '\n';
    bool partial = list_.partial.offset >= 0;
    if (!list_.hasUserSection) {
        // What follows a Ctrl-Z in the settings is never read again.
        if (list_.endsAtCtrlZ) return false;
        prefix += "ListUsers\n";
    } else if (partial && !CompletePartialRecord(prefix)) {
        return false;
    }
    std::string bytes = prefix + FormatListRecord(user);
    if (!WriteAt(bytes, size)) {
        // No half record stays behind to be taken for the start of the next.
        int cut = ::ftruncate(fd_.get(), size);
        (void)cut;
        return false;
    }
    offset = size + static_cast<int64_t>(prefix.size());
    list_.hasUserSection = true;
    if (partial) {
        const ListPartialRecord completed = list_.partial;
        list_.partial = {};
        logprintf(log_, "* extended partial user record at end of %s\n", list_.file.c_str());
        if (completed.marker == '+' && completed.linesPresent > 0) {
            list_.index[completed.chain].push_back(completed.node);
            list_.userCount++;
        }
    }
    return true;
}

ListRecordCheck ListFileWriter::Check(int64_t offset, std::string_view address) {
    ListFileLines lines(fd_.get(), kMaxListRecordLine * 2 + 4);
    lines.Seek(offset);
    ListFileLine marker, stored;
    bool read = lines.Next(marker) && lines.Next(stored);
    if (lines.Failed()) return ListRecordCheck::ReadError;
    if (!read || marker.Text() != "+" || !EqualsNoCase(stored.Text(), address))
        return ListRecordCheck::NotAsIndexed;
    return ListRecordCheck::Good;
}

bool ListFileWriter::MarkDeleted(int64_t offset) { return WriteAt("*", offset); }

bool ListFileWriter::Sync() { return SyncDescriptor(fd_.get()); }

}  // namespace qv
