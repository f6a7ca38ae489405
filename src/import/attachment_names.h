// attachment_names.h - AttachmentNames: the names this message's decoded
// files take.  The first pass reserves them (a name on the disk or already
// reserved is taken), so that two attachments of one message never get the
// same name and the file-attach subject names the files the second pass
// writes; the second pass creates each file exclusively under its name.
// Prints nothing.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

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
    // A new message: its numbered names are sought from where the last
    // message's ended, not from 0 again.
    void StartMessage() { messageStart_ = next_; }
    // Forgets all reservations (the start of a pass over the message).
    void Clear() {
        reserved_.clear();
        next_ = messageStart_;
    }

    // Finds the name of an attachment with safe name `safeName` (may be
    // empty) in `dir` and claims it as `how` says; `file` receives the
    // created file.  `autoRenamed` is set when the file got another name
    // than the sender gave.  False when no name could be claimed (`path`
    // may then hold the last name tried, or be empty).
    bool Claim(NameClaim how, std::string_view dir, std::string_view safeName, DecodedFile &file,
               std::string &path, bool &autoRenamed);

    // Gives a reserved name back (its attachment wrote nothing).
    void Unreserve(const std::string &path);

    // Names tried so far (for tests of the search's cost).
    uint64_t Probes() const { return probes_; }

  private:
    bool Taken(const std::string &path) const;

    std::unordered_set<std::string> reserved_;
    uint64_t next_ = 0;          // the next numbered name to try
    uint64_t messageStart_ = 0;  // where this message's numbered names began
    uint64_t probes_ = 0;
};

}  // namespace qv
