// gateway_run.h - the context of one gateway run: the command line
// options, the settings, the log, the SOUP reply file state and the
// gateway's own mailing lists.  Made once by the program's start and
// passed by reference to every command.

#pragma once

#include <array>
#include <string>

#include "common/run_leftovers.h"
#include "frame/gateway_config.h"
#include "frame/gateway_log.h"
#include "frame/list_records.h"
#include "frame/reply_files.h"

namespace qv {

enum class GatewayCommand : uint8_t { None, Import, Export, Pack, Check };

// What the command line asked for.
struct RunOptions {
    GatewayCommand command = GatewayCommand::None;
    bool test = false;     // "/test": nothing processed is deleted
    bool verbose = false;  // "/verbose": one from/to line per message
    bool global = false;   // "/global": one statistics block per import run
    bool status = false;   // "/status": exit code 75 when something was left over
    std::string configFile = "quorvale.cfg";
    bool configGiven = false;  // "/config=" named the file: no search
    std::string packetDir;  // "/pkt=": export reads packets from here; ends in a separator
};

struct GatewayRun {
    RunOptions options;
    GatewayConfig config;
    GatewayLog log;
    std::string programDir;                 // directory of the program file, ends in a separator
    std::array<ReplyFileState, 2> replies;  // indexed by ReplyKind
    MailLists lists;                        // the gateway's own mailing lists
    RunLeftovers leftovers;                 // what this run left for the next one

    ReplyFileState &Reply(ReplyKind kind) { return replies[static_cast<size_t>(kind)]; }
};

}  // namespace qv
