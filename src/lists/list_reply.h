// list_reply.h - SendListReply: one administrative reply of a gateway
// mailing list (to a command or a refused posting), built from one of the
// list's template files and handed to the session, which appends it to the
// current SOUP mail reply file once the list's changes are synced.
//
// Prints, through logprintf: "! can't read list template %s; no reply
// sent" when a configured template cannot be read, "! list template %s is
// larger than %lld bytes; no reply sent" for a huge one; with "/verbose",
// when the reply is written, "+ reply from %s (%s) to %s (%s): %s" with
// the list, the member and the template file (never a password).

#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "frame/gateway_run.h"
#include "frame/import_counters.h"
#include "frame/import_message.h"
#include "frame/list_records.h"
#include "lists/list_session.h"

namespace qv {

// Sends the reply of template `which` to `member`, answering `msg`.  True
// when it was handed to the session (which counts it in counters.reply
// when it is written).  Nothing is sent when the template is not
// configured or cannot be read, or the mail reply file cannot be written.
bool SendListReply(ListSession &session, MailList &list, const ListUser &member,
                   ListTemplate which, const ImportMessage &msg, ImportCounters &counters);

// The number of a generated list Message-ID: Crc32 of `address` XOR `now`
// XOR Crc32 of `subject` XOR the run's counter, which is first raised by
// kListMessageIdStep.
uint32_t NextListMessageNumber(MailLists &lists, std::string_view address,
                               std::string_view subject, std::time_t now);

// "Day, dd Mon yyyy hh:mm:ss" of a broken-down local time.
std::string ListDate(const std::tm &local);

}  // namespace qv
