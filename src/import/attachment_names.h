// attachment_names.h - AttachmentNames: the names this message's decoded
// files take.  The first pass reserves them (a name on the disk or already
// reserved is taken), so that two attachments of one message never get the
// same name and the file-attach subject names the files the second pass
// writes; the second pass creates each file exclusively under its name.
// Prints nothing.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/decoded_file.h"

namespace qv {

// How a name is claimed.
enum class NameClaim {
    Probe,    // only learn the name (nothing is reserved or created)
    Reserve,  // the first pass: the name is kept for the second pass
    Create,   // the second pass: the file is created
};

class AttachmentNames {
  public:
    // Forgets all reservations (the start of a pass).
    void Clear() { reserved_.clear(); }

    // Finds the name of an attachment with safe name `safeName` (may be
    // empty) in `dir` and claims it as `how` says; `file` receives the
    // created file.  `autoRenamed` is set when the file got another name
    // than the sender gave.  False when no name could be claimed (`path`
    // may then hold the last name tried, or be empty).
    bool Claim(NameClaim how, std::string_view dir, std::string_view safeName, DecodedFile &file,
               std::string &path, bool &autoRenamed);

    // Gives a reserved name back (its attachment wrote nothing).
    void Unreserve(const std::string &path);

  private:
    bool Taken(const std::string &path) const;

    std::vector<std::string> reserved_;
};

}  // namespace qv
