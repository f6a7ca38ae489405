// flow_file.h - the flow files of a Binkley-style outbound (*.FLO, *.CLO,
// *.DLO, *.HLO): one path a line; a first "^" deletes the file after it
// was sent, "#" truncates it; "~" marks a line the mailer has already
// sent.  The export reads a flow file whole, and when entries are handled
// rewrites it atomically without them (a temporary file, synced, renamed
// over it), removing it only when nothing is left.  Lines another program
// appended meanwhile are kept.  Nothing here prints.

#pragma once

#include <string>
#include <vector>

namespace qv {

// The lines of a flow file without their line ends.  False when it cannot
// be read.
bool ReadFlowLines(const std::string &path, std::vector<std::string> &lines);

// Whether a flow file line names a file to send: not empty, not a line the
// mailer marked as sent ("~").
bool IsFlowEntry(const std::string &line);

// Rewrites the flow file without one line equal to each of `handled`; a
// file left with no entry is removed.  The file is synced (or its removal
// recorded in the folder) before this returns.  False when it could not be
// rewritten (it is then as it was).
bool RewriteFlowFile(const std::string &path, const std::vector<std::string> &handled);

}  // namespace qv
