// areas_work.h - taking the AREAS index of the SOUP folder for an import
// and putting back what the import did not finish.  AREAS is first renamed
// to its work name "AREAS.QVW", so that nothing it lists is forgotten when
// the run is killed: the next run finds the work file and takes it up
// again (with the lines of a new AREAS that kerlo wrote meanwhile added).
// At the end the lines of the message files that were not fully processed
// are written back into AREAS through a temporary file ("AREAS.QVN") that
// replaces nothing until it is complete and on the disk, and the work file
// goes.  Nothing here prints; on failure `error` holds the system error.

#pragma once

#include <string>
#include <vector>

namespace qv {

struct AreasFiles {
    std::string areas;  // SoupDir + "AREAS"
    std::string work;   // SoupDir + "AREAS.QVW"
    std::string next;   // SoupDir + "AREAS.QVN"
};

AreasFiles AreasFilesOf(const std::string &soupDir);

enum class AreasTake { Taken, Missing, Failed };

// Moves AREAS to the work name (merged behind the lines of a work file
// left by a killed run, each line once).  Missing when there is neither.
AreasTake TakeAreas(const AreasFiles &files, int &error);

// Writes `keep` (lines without line ends) back as AREAS, or removes the
// work file when there is nothing to keep.  False when that failed; the
// work file then stays for the next run.
bool PutBackAreas(const AreasFiles &files, const std::vector<std::string> &keep, int &error);

}  // namespace qv
