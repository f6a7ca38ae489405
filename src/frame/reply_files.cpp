// reply_files.cpp - SOUP reply file rotation and message appending.

#include "frame/reply_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "common/soup_index.h"
#include "common/soup_message.h"
#include "common/unique_fd.h"
#include "frame/gateway_run.h"
#include "frame/unique_names.h"

namespace qv {

namespace {

// File name prefix of each kind's reply files; the REPLIES line itself
// comes from the SOUP index writer.
const char *PrefixOf(ReplyKind kind) { return kind == ReplyKind::Mail ? "MAIL" : "NEWS"; }

SoupKind SoupKindOf(ReplyKind kind) {
    return kind == ReplyKind::Mail ? SoupKind::Mail : SoupKind::News;
}

}  // namespace

void RotateReplyFile(GatewayRun &run, ReplyKind kind) {
    ReplyFileState &state = run.Reply(kind);
    if (state.pendingCount != 0) {
        std::string replies = run.config.SoupDir + "REPLIES";
        if (!AppendSoupIndexLine(replies, FormatRepliesLine(SoupKindOf(kind), state.number)))
            logprintf(run.log, "Error: can't append to %s\n", replies.c_str());
    } else if (!state.fileName.empty()) {
        return;  // the current file holds nothing yet and stays in use
    }
    // Every name below the current one is taken (and stays taken: the run
    // holds the SOUP folder), so the search for the next goes on from there
    // rather than testing all of them again for every message.
    bool assigned = !state.fileName.empty();
    state.pendingCount = 0;
    state.created = false;
    std::string name;
    uint16_t number = 0;
    uint16_t start = assigned ? static_cast<uint16_t>(state.number + 1) : 0;
    if (UniqueNumberedName(run.log, run.config.SoupDir, PrefixOf(kind), ".MSG", name, number,
                           start)) {
        state.fileName = name;
        state.number = number;
    } else {
        state.fileName.clear();
    }
}

bool AppendReplyMessage(GatewayRun &run, ReplyKind kind,
                        const std::function<bool(std::FILE *)> &writeMessage) {
    ReplyFileState &state = run.Reply(kind);
    if (state.fileName.empty()) RotateReplyFile(run, kind);
    if (state.fileName.empty()) return false;
    // The first message creates the file; a name taken meanwhile (a file,
    // or a link planted there) is refused, never written through.
    int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (state.created ? 0 : O_CREAT | O_EXCL);
    UniqueFd fd(::open(state.fileName.c_str(), flags, 0644));
    if (!fd) return false;
    state.created = true;
    UniqueFile owner(::fdopen(fd.get(), "r+b"));
    if (!owner) return false;
    fd.release();
    std::FILE *file = owner.get();
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long start = ok ? std::ftell(file) : -1;
    ok = ok && start >= 0 && WriteSoupLength(file, 0);  // placeholder until the end is known
    ok = ok && writeMessage(file) && std::fflush(file) == 0;
    long end = ok ? std::ftell(file) : -1;
    ok = ok && end >= start + static_cast<long>(kSoupLengthSize);
    if (ok) {
        auto length = static_cast<uint32_t>(end - start - static_cast<long>(kSoupLengthSize));
        ok = std::fseek(file, start, SEEK_SET) == 0 && WriteSoupLength(file, length) &&
             std::fflush(file) == 0;
    }
    if (!ok && start >= 0) {
        // A message that could not be written whole must not leave a broken
        // record behind: the reader would take its length for the next one.
        std::fflush(file);
        int truncated = ftruncate(fileno(file), start);
        (void)truncated;
    }
    bool closed = owner.Close();
    if (!ok || !closed) return false;
    state.pendingCount++;
    if (run.config.SeparateMSG) RotateReplyFile(run, kind);
    return true;
}

bool AppendReplyMessage(GatewayRun &run, ReplyKind kind, std::string_view message) {
    return AppendReplyMessage(run, kind, [message](std::FILE *file) {
        return std::fwrite(message.data(), 1, message.size(), file) == message.size();
    });
}

}  // namespace qv
