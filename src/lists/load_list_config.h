// load_list_config.h - LoadListConfig: reads one list configuration file
// (the settings section, then the member records after the "ListUsers"
// line) into a MailList with its member index, and adds it to the run's
// lists.  In test mode the list works on a duplicate of its file (the
// path with its extension replaced by ".~LC"), so that the run changes
// only the duplicate.
//
// Warnings (configwarn, "Warning: %s in line %ld of %s", with the list
// file's path): "unable to open list configuration file" (line 0),
// "invalid list configuration keyword", "required list keyword ListName or
// ListAddress missing" (the list is not added), "user list contains
// erroneous line" (at most kMaxListLineWarnings, then one "user list
// contains %ld more erroneous lines"), "user list ends in incomplete
// record", "out of memory", and "unable to create list configuration
// duplicate" (test mode, line 0; the list is not added).  Test mode prints
// "[Test mode: using list config file duplicates *.~LC]" and an empty line
// to standard error for the first list.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/list_records.h"

namespace qv {

enum class ListUserReading : uint8_t { Index, Warnings, None };

struct ListLoadOptions {
    std::string programDir;  // where names without a directory are found; ends in a separator
    bool test = false;       // "/test": work on ".~LC" duplicates
    // What is done with the member records: indexed (a run that looks
    // members up), read for their warnings only (check), or not read at all
    // (pack, which reads them itself).
    ListUserReading users = ListUserReading::Index;
};

// Reads every list again whose file has changed since it was read (another
// run that held the SOUP folder meanwhile), so that this run works on the
// file as it is.  Called once the run holds the SOUP folder.  A list that
// cannot be read again is left out of the run (its index would no longer
// match the file).
void RefreshLists(MailLists &lists, const ListLoadOptions &options);

// Loads the list of `fileName` (resolved like the configuration file) and
// appends it to `lists`.  True when the list was added.
bool LoadListConfig(MailLists &lists, const ListLoadOptions &options, std::string_view fileName);

// The test-mode duplicate of a list file: everything from the last "." of
// the file name replaced by ".~LC", or ".~LC" appended when the name has
// no ".".
std::string ListDuplicatePath(std::string_view path);

}  // namespace qv
