// import_list_hooks.h - ImportListHooks: where the gateway's own mailing
// lists join the import.  The import asks through this seam whether a
// recipient is a list address and hands list commands and postings over;
// the lists read the message in work (ImportMessage) and may raise the
// reply counter.  The default knows no list.  Nothing here prints.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/import_counters.h"
#include "frame/import_message.h"

namespace qv {

// The gateway's own mailing lists as the import meets them.  The default
// knows no list: no address is a list address.
class ImportListHooks {
  public:
    virtual ~ImportListHooks() = default;
    // Index of the first list whose address equals `recipientAddress`
    // (without regard to case), or -1.
    virtual int ListForAddress(std::string_view recipientAddress);
    // The Fidonet area of list `index`; empty when the list has none.
    virtual std::string ListArea(int index);
    // A subscribe, unsubscribe or changepass command for list `index`.
    virtual void Command(int index, ListCommand command, const ImportMessage &msg,
                         ImportCounters &counters);
    // Distributes a posting to list `index`: the message's bytes
    // [bodyStart, end) of `file`.  True when it is also to be imported
    // into the list's area.
    // The posting's Message-ID may be rewritten in `msg`.
    virtual bool Distribute(int index, int fd, int64_t bodyStart, int64_t end, ImportMessage &msg,
                            ImportCounters &counters);
    // The import is done with a message file: list changes go to the disk,
    // the replies still waiting for that are written (and counted), and
    // what the lists wrote to the SOUP replies is synced.  Called before
    // the file may be deleted; false when the file must stay.
    virtual bool FinishFile(ImportCounters &counters);
};

}  // namespace qv
