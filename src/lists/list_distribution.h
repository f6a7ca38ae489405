// list_distribution.h - DistributeListMessage: a posting mailed to a
// gateway list's address.  A member allowed to post gets the message sent
// to all receiving members in one copy (a "Bcc:" header naming them, the
// list as reply and sender address) appended to the current SOUP mail
// reply file (after the replies that wait in the session, so the reply
// file keeps the order of the messages); a non-member, a read-only or a
// barred member gets an administrative reply instead (list_reply.h).
//
// The posting's Message-ID has its "@" replaced by "#" (in `msg` itself,
// so the copy the import gates into the list's area carries the same
// identifier), and the copy's Message-ID is that text, "-" and the list's
// address in angle brackets.  A posting without Message-ID gets
// "<post-%lu-%s>", numbered like the administrative replies.  Prints
// nothing of its own.

#pragma once

#include <cstdint>

#include "frame/import_counters.h"
#include "frame/import_message.h"
#include "frame/list_records.h"
#include "lists/list_session.h"

namespace qv {

// `fd`: the SOUP message file; the posting's body is its bytes from
// `bodyStart` up to `end`.  True when the posting passed (it may then be
// gated into the list's area), false when it was refused.
bool DistributeListMessage(ListSession &session, MailList &list, int fd, int64_t bodyStart,
                           int64_t end, ImportMessage &msg, ImportCounters &counters);

}  // namespace qv
