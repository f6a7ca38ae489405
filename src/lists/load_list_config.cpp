// load_list_config.cpp - list configuration files: settings, member
// index, test-mode duplicates.

#include "lists/load_list_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "common/config_line.h"
#include "common/config_values.h"
#include "common/crc32.h"
#include "common/limits.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "frame/frame_limits.h"
#include "lists/list_file_lines.h"
#include "lists/list_limits.h"
#include "lists/mail_list.h"

namespace qv {

namespace {

// Turns a list file into a MailList and notices when the two drift apart. LoadList opens the file,
// ReadSettings takes the lines up to the member section and ReadUserSection the five-line records
// after it, both through one ListFileLines, so the second goes on where the first stopped. Members
// are indexed by address checksum and file offset; their text is not kept. RefreshLists compares
// the stamp saved at loading with the file's present one and loads a changed list again in its old
// position.
constexpr char kCtrlZ = '\x1A';
constexpr std::string_view kUsersKeyword = "ListUsers";

// One list file being read.
struct ListReading {
    MailList list;
    const ListLoadOptions &options;
    std::string path;
    long number = 0;  // line number of the last line read

    void Warn(const char *message) const { configwarn(message, number, path); }
};

// The settings keywords that take a text.
void ApplySetting(ListReading &r, std::string_view keyword, std::string_view value) {
    MailList &list = r.list;
    // A name's position here is its slot in list.templates, so moving a name would put its path in
    // another template's slot.
    static const char *const kTemplates[kListTemplateCount] = {
        "SubscribeInfo", "Welcome", "GoodBye", "PasswordInfo", "NewPassword", "ReadOnly",
        "BlackList"};
    std::string text(value);
    if (EqualsNoCase(keyword, "ListName")) {
        list.name = text;
    } else if (EqualsNoCase(keyword, "ListAddress")) {
        list.address = text;
    } else if (EqualsNoCase(keyword, "ListArea")) {
        list.area = text;
    } else if (EqualsNoCase(keyword, "ListPassword")) {
        list.password = text;
    } else if (EqualsNoCase(keyword, "NewStatus")) {
        // A signed decimal stored in 8 bits; above 3 it becomes 1.
        list.newStatus = static_cast<uint8_t>(ReadListNumber(value));
        // The cast has already dropped all but the low 8 bits, so 258 arrives as 2 and is kept,
        // while -1 arrives as 255 and becomes 1.
        if (list.newStatus > kListStatusBarred) list.newStatus = 1;
    } else if (EqualsNoCase(keyword, "KeeperName")) {
        list.keeperName = text;
    } else if (EqualsNoCase(keyword, "KeeperAddress")) {
        list.keeperAddress = text;
    } else {
        for (size_t i = 0; i < kListTemplateCount; i++) {
            if (EqualsNoCase(keyword, kTemplates[i])) {
                list.templates[i] =
                    PathInProgramDir(value, r.options.programDir, std::string::npos);
                return;
            }
        }
        r.Warn("invalid list configuration keyword");
    }
}

// Reads the settings section as configuration lines (at most
// kMaxConfigLine characters a read, the rest being the next line; a Ctrl-Z
// ends the file).  True when a "ListUsers" line ended it.
bool ReadSettings(ListReading &r, ListFileLines &lines) {
    MailList &list = r.list;
    ListFileLine line;
    while (lines.Next(line)) {
        std::string_view raw = line.head;
        size_t ctrlZ = raw.find(kCtrlZ);
        if (ctrlZ != std::string_view::npos) raw = raw.substr(0, ctrlZ);
        while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.remove_suffix(1);
        // The test stands at the end so that an empty line still counts once in r.number; a
        // "continue" inside goes to that test, not past it. A line of two and a half times
        // kMaxConfigLine counts as three, so reported numbers can run ahead of those in an editor.
        do {
            std::string_view piece = raw.substr(0, kMaxConfigLine);
            raw.remove_prefix(piece.size());
            r.number++;
            piece = piece.substr(0, piece.find('\0'));
            if (IsConfigSkipLine(piece)) continue;
            WordSplit split = SplitFirstWord(piece);
            if (StartsWithNoCase(split.word, kUsersKeyword)) return true;
            ApplySetting(r, split.word, split.rest);
        } while (!raw.empty());
        // Checked after the pieces are applied, so a setting in front of the Ctrl-Z on the same
        // line still takes effect.
        if (ctrlZ != std::string_view::npos) {
            list.endsAtCtrlZ = true;
            break;
        }
    }
    return false;
}

// Reads the member records after the "ListUsers" line into the index.
void ReadUserSection(ListReading &r, ListFileLines &lines) {
    MailList &list = r.list;
    long erroneous = 0;
    ListFileLine line;
    while (lines.Next(line)) {
        r.number++;
        char marker = line.head.empty() ? '\0' : line.head[0];
        if (marker != '+' && marker != '*') {
            if (++erroneous <= kMaxListLineWarnings) r.Warn("user list contains erroneous line");
            continue;
        }
        // The offset is that of the marker line, not of the address. The key stays 0 unless the
        // address line below is read for indexing.
        UserIndexNode node{0, line.offset};
        size_t chain = 0;
        int present = 0;
        // The four lines after the marker are taken whatever they begin with, so a field starting
        // with "+" or "*" does not open a new record.
        while (present < 4 && lines.Next(line)) {
            r.number++;
            // A deleted record is never indexed: its address needs no key.
            if (present++ == 0 && marker == '+' && r.options.users == ListUserReading::Index) {
                node.key = Crc32(line.Text());
                chain = ListLetterIndex(line.Text());
            }
        }
        // Only the end of the input leaves fewer than four lines. The record is kept apart in
        // list.partial with the number of lines it has, for example 2 when the file stops after
        // "+" and two lines, and it enters neither the index nor userCount.
        if (present < 4) {
            r.Warn("user list ends in incomplete record");
            list.partial = {node.offset, marker, present, node, chain};
            break;
        }
        if (marker != '+' || r.options.users != ListUserReading::Index) continue;
        try {
            // The count goes up only once push_back has returned, so a member lost to a failed
            // allocation is not counted, and reading goes on with the next record.
            list.index[chain].push_back(node);
            list.userCount++;
        } catch (const std::bad_alloc &) {
            r.Warn("out of memory");
        }
    }
    if (erroneous > kMaxListLineWarnings) {
        char message[80];
        std::snprintf(message, sizeof message, "user list contains %ld more erroneous lines",
                      erroneous - kMaxListLineWarnings);
        r.Warn(message);
    }
}

// Copies the list file to its test-mode duplicate, made anew.
bool MakeDuplicate(int from, const std::string &path, mode_t mode) {
    // A duplicate left by an earlier run has to go first, because O_EXCL below refuses an existing
    // file; that there was none is no error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    UniqueFd to(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       mode & 0777));
    if (!to) return false;
    std::vector<char> buffer(kListScanBuffer);
    // pread with its own offset copies from byte 0 although the list reader has already used this
    // descriptor. A write may take only part of a block, so the inner loop repeats until the whole
    // block is out.
    for (off_t at = 0;;) {
        ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to.get(), buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
        at += got;
    }
    return to.Close();
}

// Device and inode are included because a file put in place by rename, as pack does, can have the
// same size and time as the old one. The time is in nanoseconds: 2 s and 5 ns give 2000000005.
ListFileStamp StampOf(const struct stat &st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Loads one list; `announce`: say so when it is the first test-mode list.
bool LoadList(MailLists &lists, const ListLoadOptions &options, std::string_view fileName,
              bool announce);

}  // namespace

// A dot before the last separator belongs to a folder name: "/a.b/news" becomes "/a.b/news.~LC",
// and "/a.b/news.lst" becomes the same.
std::string ListDuplicatePath(std::string_view path) {
    size_t dot = path.rfind('.');
    size_t separator = LastPathSeparator(path);
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
        return std::string(path) + ".~LC";
    return std::string(path.substr(0, dot)) + ".~LC";
}

// Emptiness is tested before loading, so when the first list fails the notice is still due for the
// next one.
bool LoadListConfig(MailLists &lists, const ListLoadOptions &options, std::string_view fileName) {
    return LoadList(lists, options, fileName, lists.lists.empty());
}

void RefreshLists(MailLists &lists, const ListLoadOptions &options) {
    for (auto it = lists.lists.begin(); it != lists.lists.end();) {
        struct stat st {};
        // The source is examined, not list.file, which in test mode names the duplicate.
        if (::stat(it->source.c_str(), &st) == 0 && StampOf(st) == it->stamp) {
            ++it;
            continue;
        }
        // Loading into a separate MailLists leaves the old entry, whose source string is in use as
        // the file name, untouched until the new one is complete. Moving the result over it keeps
        // the order of the lists.
        MailLists again;
        if (LoadList(again, options, it->source, false)) {
            *it++ = std::move(again.lists.front());
        } else {
            // Its index no longer matches the file: writing by it could
            // damage the records, so the run goes on without this list.
            it = lists.lists.erase(it);
        }
    }
}

namespace {

bool LoadList(MailLists &lists, const ListLoadOptions &options, std::string_view fileName,
              bool announce) {
    ListReading r{{}, options, PathInProgramDir(fileName, options.programDir, kMaxPath)};
    UniqueFd fd(::open(r.path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        r.Warn("unable to open list configuration file");
        return false;
    }
    MailList &list = r.list;
    list.source = list.file = r.path;
    // Taken from the open descriptor before the first read, so that a change made during or after
    // reading can show as a different stamp in RefreshLists.
    list.stamp = StampOf(st);
    ListFileLines lines(fd.get(), kListScanBuffer);
    list.hasUserSection = ReadSettings(r, lines);
    if (list.name.empty() || list.address.empty()) {
        r.Warn("required list keyword ListName or ListAddress missing");
        return false;
    }
    if (list.hasUserSection && options.users != ListUserReading::None) ReadUserSection(r, lines);
    if (options.test) {
        list.file = ListDuplicatePath(r.path);
        // Copied from the descriptor that was just indexed, byte for byte, so the offsets in the
        // index hold for the duplicate too.
        if (!MakeDuplicate(fd.get(), list.file, st.st_mode)) {
            configwarn("unable to create list configuration duplicate", 0, list.file);
            return false;
        }
        if (announce)
            std::fputs("[Test mode: using list config file duplicates *.~LC]\n\n", stderr);
    }
    lists.lists.push_back(std::move(list));
    return true;
}

}  // namespace

}  // namespace qv
