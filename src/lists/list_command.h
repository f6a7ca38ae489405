// list_command.h - HandleListCommand: a "subscribe", "unsubscribe" or
// "changepass" command mailed to a gateway list's address.  The sender's
// member record is changed in the list file and the index, then the
// sender gets the administrative reply that fits (list_reply.h), written
// once the change is on the disk (list_session.h).
//
// Prints through logprintf, naming the list file: "! unable to add new
// user to %s", "! unable to delete user from %s", "! unable to change user
// data in %s" (the file cannot be opened or written), "! internal
// consistency error in file %s" (the record is not as indexed), and "! not
// enough memory for new user; changes will become" / "  effective only
// upon next program invocation".  In each of these cases no reply is sent.

#pragma once

#include <string>
#include <string_view>

#include "frame/import_counters.h"
#include "frame/import_message.h"
#include "frame/list_records.h"
#include "lists/list_session.h"

namespace qv {

void HandleListCommand(ListSession &session, MailList &list, ListCommand command,
                       const ImportMessage &msg, ImportCounters &counters);

// Word `number` (1 for the command) of a subject split at white space,
// at most kMaxText characters; empty when there are fewer words.
std::string SubjectWord(std::string_view subject, int number);

}  // namespace qv
