// source_ledger.cpp - removing exported sources once their messages are safe.

#include "export/source_ledger.h"

#include <fcntl.h>
#include <unistd.h>

#include "frame/gateway_log.h"

namespace qv {

// Queues what is to happen to exported sources and runs it after the reply index is synced. Settle
// leaves the queues alone while reply messages are pending, so a later call can still run them; a
// failed sync empties them through Drop.
void SourceLedger::Add(SettlePhase phase, std::function<void()> action) {
    if (run_.options.test) return;
    (phase == SettlePhase::Index ? index_ : remove_).push_back(std::move(action));
}

void SourceLedger::RemoveWhenSettled(std::string path) {
    Add(SettlePhase::Remove,
        [this, path = std::move(path)]() mutable { remover_.Remove(std::move(path)); });
}

bool SourceLedger::Settle() {
    // Comes before the empty check: pending messages give false even when no action waits.
    if (ReplyMessagesPending(run_)) return false;
    if (index_.empty() && remove_.empty()) return true;
    if (!SyncReplyIndex(run_)) {
        logprintf(run_.log, "! Can't flush %sREPLIES to the disk\n", run_.config.SoupDir.c_str());
        run_.leftovers.Note();
        Drop();
        return false;
    }
    // Moved out first: an action may queue nothing, but must not see the
    // lists change under it.
    auto index = std::move(index_);
    auto remove = std::move(remove_);
    index_.clear();
    remove_.clear();
    for (auto &action : index) action();
    for (auto &action : remove) action();
    return true;
}

void SourceLedger::Drop() {
    if (index_.empty() && remove_.empty()) return;
    logprintf(run_.log, "! Messages not announced in REPLIES: their sources are kept\n");
    run_.leftovers.Note();
    index_.clear();
    remove_.clear();
}

void TruncateSentFile(const std::string &path) {
    // O_TRUNC empties the file in the open itself. With O_NOFOLLOW a symbolic link as the last
    // path component makes the open fail, so its target keeps its contents.
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
}

}  // namespace qv
