// source_ledger.h - SourceLedger: what becomes of the sources of exported
// messages (packets, flow file entries, netmail, attached files) once the
// SOUP reply messages that carry them are safe.  A source is removed,
// truncated or marked as sent only when no reply file holds messages that
// are not yet announced in REPLIES, and after REPLIES is on the disk.
// Until then its actions wait here; when the reply files cannot be
// announced they are dropped and the sources stay for the next run.
//
// Actions of the index phase (rewriting a flow file, marking a netmail as
// sent) run before those of the removal phase (deleting or truncating a
// file), so a run killed between them never leaves an entry that names a
// file already gone or emptied.  Sent files handed to RemoveWhenSettled are
// removed on threads of their own (freeing a large file can keep a process
// waiting for a long time) while the run goes on; FinishRemovals waits for
// them, and a caller does so before it gives up the busy flag under which
// they were sent.  In test mode nothing is queued.
// Drop() prints one "! " line; Settle() one when REPLIES cannot be synced.

#pragma once

#include <functional>
#include <vector>

#include "common/background_remover.h"
#include "export/export_limits.h"
#include "frame/gateway_run.h"

namespace qv {

enum class SettlePhase : uint8_t { Index, Remove };

class SourceLedger {
  public:
    explicit SourceLedger(GatewayRun &run) : run_(run) {}

    void Add(SettlePhase phase, std::function<void()> action);
    // Removes the sent file at `path` in the removal phase.
    void RemoveWhenSettled(std::string path);
    // Waits until every file handed over for removal is gone.
    void FinishRemovals() { remover_.Finish(); }
    // Runs the waiting actions when every reply message written so far is
    // announced; false when they must wait (or were dropped).
    bool Settle();
    // The reply files could not be announced: the waiting sources stay.
    void Drop();
    size_t Waiting() const { return index_.size() + remove_.size(); }

  private:
    GatewayRun &run_;
    std::vector<std::function<void()>> index_, remove_;
    BackgroundRemover remover_{kSourceRemovers};
};

// Truncates a sent file to length zero ("#" entries, TFS); errors ignored.
void TruncateSentFile(const std::string &path);

}  // namespace qv
