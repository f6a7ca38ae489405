// export_state.h - the per-run state of one export: whose mail is being
// exported (ExportTarget, CurrentRoute), the files queued with it
// (AttachList), the header fields of the message at hand
// (FidoMessageInfo) and the statistics (ExportCounters).

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftn/ftn_address.h"

namespace qv {

enum class ExportTarget : uint8_t {
    Own,        // the gateway's own address
    Route,      // the Route in CurrentRoute
    Unmatched,  // packet directory: the packet at hand is not matched yet
};

// The Route whose mail is being exported: copied from its RouteEntry
// whenever a Route is selected.
struct CurrentRoute {
    FtnAddress node;
    std::string email;     // at most 127
    std::string password;  // at most 63
    std::string subject;   // at most 127
};

enum class AttachState : uint8_t { PacketPending, FilePending, Done };

// One file queued in a flow file or named in a netmail's subject.
struct AttachEntry {
    AttachState state = AttachState::FilePending;
    std::string line;  // as written, with a leading "^" or "#"
};

// At most kMaxAttachments entries, in file order.
using AttachList = std::vector<AttachEntry>;

// The header fields of the message at hand, from the packed message or
// the stored message header.
struct FidoMessageInfo {
    FtnAddress origin;
    std::string date;      // at most 20
    std::string toName;    // at most 127
    std::string fromName;  // at most 127
    std::string subject;   // at most 127
    bool fileAttached = false;
};

struct ExportCounters {
    long messages = 0;
    long mail = 0;
    long news = 0;
    long lists = 0;
};

// The path of an attach entry without its leading "^" or "#".
inline std::string_view AttachPath(std::string_view line) {
    if (!line.empty() && (line[0] == '^' || line[0] == '#')) line.remove_prefix(1);
    return line;
}

// The base name of a path: after the last "\", else after the last "/",
// else the whole text (a leading "^" or "#" dropped).
std::string_view AttachBaseName(std::string_view line);

// PacketPending for a path whose extension (after the last ".") is "PKT"
// without regard to case, else FilePending.
AttachState AttachStateOf(std::string_view line);

}  // namespace qv
