// reply_files.cpp - SOUP reply file rotation and message appending.

#include "frame/reply_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/durable.h"
#include "common/files.h"
#include "common/limits.h"
#include "common/soup_index.h"
#include "common/soup_message.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "frame/gateway_run.h"
#include "frame/unique_names.h"

namespace qv {

namespace {

constexpr const char *kFinalSuffix = ".MSG";
constexpr const char *kTempSuffix = ".QVT";
constexpr size_t kNumberDigits = 4;
constexpr size_t kReplyBuffer = 64 * 1024;

// File name prefix of each kind's reply files; the REPLIES line itself
// comes from the SOUP index writer.
const char *PrefixOf(ReplyKind kind) { return kind == ReplyKind::Mail ? "MAIL" : "NEWS"; }

SoupKind SoupKindOf(ReplyKind kind) {
    return kind == ReplyKind::Mail ? SoupKind::Mail : SoupKind::News;
}

std::string TempNameOf(const std::string &finalName) {
    return finalName.substr(0, finalName.size() - std::string_view(kFinalSuffix).size()) +
           kTempSuffix;
}

// The first number from `start` whose final and temporary names are both
// free.
bool AssignFreeName(GatewayRun &run, ReplyKind kind, uint16_t start) {
    ReplyFileState &state = run.Reply(kind);
    std::string name;
    uint16_t number = start;
    for (uint32_t tries = 0; tries < 0x10000; tries++) {
        if (!UniqueNumberedName(run.log, run.config.SoupDir, PrefixOf(kind), kFinalSuffix, name,
                                number, number))
            break;
        if (!exist(TempNameOf(name))) {
            state.fileName = name;
            state.tempName = TempNameOf(name);
            state.number = number;
            state.writeback.Reset();
            return true;
        }
        number = static_cast<uint16_t>(number + 1);
    }
    state.fileName.clear();
    state.tempName.clear();
    return false;
}

std::string NumberedName(const GatewayRun &run, ReplyKind kind, uint16_t number,
                         const char *suffix) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%04X%s", PrefixOf(kind), unsigned{number}, suffix);
    return run.config.SoupDir + name;
}

// Gives a finished temporary file its final name without replacing a file
// of that name: in one step where the file system can, else by a link.
bool PublishReplyFile(GatewayRun &run, ReplyKind kind, uint16_t number) {
    std::string temp = NumberedName(run, kind, number, kTempSuffix);
    std::string final = NumberedName(run, kind, number, kFinalSuffix);
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(temp.c_str(), final.c_str()) == 0) {
        unlink(temp.c_str());
        return true;
    }
    // A file system without hard links: rename while still free.
    return errno != EEXIST && !exist(final) && std::rename(temp.c_str(), final.c_str()) == 0;
}

// Flushes everything written to the SOUP folder's file system to the disk.
bool SyncSoupFileSystem(const GatewayRun &run) {
    UniqueFd dir(open(run.config.SoupDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir && syncfs(dir.get()) == 0;
}

// Flushes the finished files to the disk: one file by itself (a sync of
// the whole file system would wait for every other program's writes too),
// many in one go through the SOUP folder's file system, else file by file.
bool SyncFinished(GatewayRun &run, ReplyKind kind, const std::vector<uint16_t> &numbers) {
    if (numbers.size() == 1) return SyncToDisk(NumberedName(run, kind, numbers[0], kTempSuffix));
    if (SyncSoupFileSystem(run)) return true;
    for (uint16_t number : numbers)
        if (!SyncToDisk(NumberedName(run, kind, number, kTempSuffix))) return false;
    return true;
}

// Opens the current file of `kind` for appending into state.open.  The
// first message creates the file; no file of that name may exist (a
// planted link or a file made meanwhile is refused).
bool OpenReplyFile(GatewayRun &run, ReplyKind kind) {
    ReplyFileState &state = run.Reply(kind);
    int fd = -1;
    for (int tries = 0; tries < 16 && fd < 0; tries++) {
        int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
        if (state.pendingCount == 0) flags |= O_CREAT | O_EXCL;
        fd = open(state.tempName.c_str(), flags, 0644);
        if (fd >= 0 || state.pendingCount != 0 || errno != EEXIST) break;
        if (!AssignFreeName(run, kind, static_cast<uint16_t>(state.number + 1))) return false;
    }
    if (fd < 0) return false;
    // Messages are appended: the stream starts at the file's end, and each
    // message leaves it there.
    if (lseek(fd, 0, SEEK_END) < 0) {
        close(fd);
        return false;
    }
    if (!state.openBuffer) state.openBuffer = std::make_unique_for_overwrite<char[]>(kReplyBuffer);
    state.open.reset(fdopen(fd, "r+b"));
    if (!state.open) {
        close(fd);
        return false;
    }
    std::setvbuf(state.open.get(), state.openBuffer.get(), _IOFBF, kReplyBuffer);
    return true;
}

}  // namespace

bool RotateReplyFile(GatewayRun &run, ReplyKind kind) {
    ReplyFileState &state = run.Reply(kind);
    // Every message was flushed whole: closing loses nothing, and a close
    // that fails keeps the file from being announced.
    bool announced = state.open.Close();
    bool used = state.pendingCount != 0;
    if (used) state.finished.push_back(state.number);
    if (!state.finished.empty()) {
        std::string replies = run.config.SoupDir + "REPLIES";
        // The messages reach the disk before the files get their final
        // names, and the names before the REPLIES lines that announce them.
        std::vector<uint16_t> published;
        announced = announced && (state.synced || SyncFinished(run, kind, state.finished));
        for (uint16_t number : state.finished) {
            if (announced && PublishReplyFile(run, kind, number))
                published.push_back(number);
            else
                announced = false;
        }
        std::string lines;
        for (uint16_t number : published) lines += FormatRepliesLine(SoupKindOf(kind), number);
        if (!published.empty() && SyncDirectoryOf(replies)) {
            if (AppendSoupIndexLine(replies, lines)) {
                state.listedUnsynced = true;
            } else {
                logprintf(run.log, "Error: can't append to %s\n", replies.c_str());
                announced = false;
            }
        } else if (!published.empty()) {
            announced = false;
        }
        state.finished.clear();
    } else if (!state.fileName.empty()) {
        return true;  // the current file holds nothing yet and stays in use
    }
    state.pendingCount = 0;
    state.synced = false;
    // An assigned file that received nothing stays in use.
    if (used || state.fileName.empty())
        AssignFreeName(run, kind,
                       state.fileName.empty() ? 0 : static_cast<uint16_t>(state.number + 1));
    return announced;
}

void SyncReplyFiles(GatewayRun &run) {
    size_t waiting = 0;
    for (const ReplyFileState &state : run.replies) {
        if (state.open) return;
        waiting += state.finished.size() + (state.pendingCount != 0 ? 1 : 0);
    }
    if (waiting < 2 || !SyncSoupFileSystem(run)) return;
    for (ReplyFileState &state : run.replies) state.synced = true;
}

bool SyncReplyIndex(GatewayRun &run) {
    bool any = false;
    for (ReplyFileState &state : run.replies) any = any || state.listedUnsynced;
    if (!any) return true;
    std::string replies = run.config.SoupDir + "REPLIES";
    if (!SyncToDisk(replies) || !SyncDirectoryOf(replies)) return false;
    for (ReplyFileState &state : run.replies) state.listedUnsynced = false;
    return true;
}

bool ReplyMessagesPending(const GatewayRun &run) {
    for (const ReplyFileState &state : run.replies)
        if (state.pendingCount != 0 || !state.finished.empty()) return true;
    return false;
}

void RemoveStaleReplyFiles(GatewayRun &run) {
    const std::string &dir = run.config.SoupDir;
    std::unique_ptr<DIR, int (*)(DIR *)> folder(opendir(dir.c_str()), closedir);
    if (!folder) return;
    while (dirent *entry = readdir(folder.get())) {
        std::string_view name = entry->d_name;
        // MAILnnnn.QVT or NEWSnnnn.QVT, as this program names them.
        if (name.size() != 4 + kNumberDigits + 4 || !EqualsNoCase(name.substr(8), kTempSuffix))
            continue;
        if (!EqualsNoCase(name.substr(0, 4), "MAIL") && !EqualsNoCase(name.substr(0, 4), "NEWS"))
            continue;
        bool hex = true;
        for (char c : name.substr(4, kNumberDigits)) hex = hex && IsAsciiHexDigit(c);
        if (hex) unlink((dir + std::string(name)).c_str());
    }
}

bool AppendReplyMessage(GatewayRun &run, ReplyKind kind,
                        const std::function<bool(std::FILE *)> &writeMessage) {
    ReplyFileState &state = run.Reply(kind);
    if (state.fileName.empty()) RotateReplyFile(run, kind);
    if (state.fileName.empty()) return false;
    const bool keep = state.keepOpen && !run.config.SeparateMSG;
    if (!state.open && !OpenReplyFile(run, kind)) return false;
    std::FILE *file = state.open.get();
    off_t start = ftello(file);
    bool ok = start >= 0 && WriteSoupLength(file, 0);  // placeholder until the end is known
    ok = ok && writeMessage(file) && std::fflush(file) == 0;
    off_t end = ok ? ftello(file) : -1;
    ok = ok && end >= start + static_cast<off_t>(kSoupLengthSize) &&
         end - start - static_cast<off_t>(kSoupLengthSize) <= kMaxSoupMessageLength;
    if (ok) {
        auto length = static_cast<uint32_t>(end - start - static_cast<off_t>(kSoupLengthSize));
        // Written past the flushed stream, which stays at the end: a seek
        // back on the stream would read the file's block in again.
        ok = PatchSoupLength(fileno(file), start, length);
        // Once a large block is written, or at once when the message
        // finishes the file (SeparateMSG Yes), the disk starts on it: the
        // sync before the announcement then waits only for the tail.
        if (ok)
            state.writeback.Wrote(fileno(file), end,
                                  run.config.SeparateMSG && state.writebackFinished);
    }
    if (!ok && start >= 0) {
        // A message that could not be written whole must not leave a broken
        // record behind: the reader would take its length for the next one.
        std::fflush(file);
        int truncated = ftruncate(fileno(file), start);
        (void)truncated;
    }
    bool closed = ok && (keep || state.open.Close());
    if (!ok || !closed) {
        state.open.Close();
        if (state.pendingCount == 0) unlink(state.tempName.c_str());
        return false;
    }
    state.pendingCount++;
    state.synced = false;
    if (!run.config.SeparateMSG) return true;
    if (!state.batchAnnouncements || state.finished.size() + 1 >= kMaxUnannouncedReplies)
        return RotateReplyFile(run, kind);
    // The file is finished; its announcement waits for the writer's next
    // RotateReplyFile.
    state.finished.push_back(state.number);
    state.pendingCount = 0;
    return AssignFreeName(run, kind, static_cast<uint16_t>(state.number + 1));
}

bool AppendReplyMessage(GatewayRun &run, ReplyKind kind, std::string_view message) {
    return AppendReplyMessage(run, kind, [message](std::FILE *file) {
        return std::fwrite(message.data(), 1, message.size(), file) == message.size();
    });
}

}  // namespace qv
