// reply_files.h - the current SOUP reply message file of each kind (mail,
// news) and the protocol by which every gateway writer appends a message to
// it and announces finished files in REPLIES.
//
// RotateReplyFile prints "Error: can't append to %s" through logprintf when
// REPLIES cannot be opened; AppendReplyMessage returns false (and counts
// nothing) when the message file cannot be opened or created.  A reply
// file is created exclusively by the run that assigned its name and never
// opened through a link.

#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

struct GatewayRun;

enum class ReplyKind : uint8_t { Mail = 0, News = 1 };

struct ReplyFileState {
    uint32_t pendingCount = 0;  // messages in the current file not yet in REPLIES
    uint16_t number = 0;        // number in the current file's name
    std::string fileName;       // full path of the current file; empty until assigned
    bool created = false;       // this run created the current file
};

// Announces the current file of `kind` in REPLIES when it holds messages,
// then assigns the next free file name (MAILnnnn.MSG / NEWSnnnn.MSG in
// SoupDir) unless the current, still empty file stays in use.
void RotateReplyFile(GatewayRun &run, ReplyKind kind);

// Appends one message to the current file of `kind`: a four-byte length,
// most significant byte first, then what `writeMessage` writes (header
// lines, an empty line, the body).  Counts it and, with SeparateMSG Yes,
// rotates.  False when the file could not be opened or `writeMessage`
// reported failure (the file is then left as it was).
bool AppendReplyMessage(GatewayRun &run, ReplyKind kind,
                        const std::function<bool(std::FILE *)> &writeMessage);
// The same for a message held in memory.
bool AppendReplyMessage(GatewayRun &run, ReplyKind kind, std::string_view message);

}  // namespace qv
