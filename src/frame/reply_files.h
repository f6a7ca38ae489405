// reply_files.h - the current SOUP reply message file of each kind (mail,
// news) and the protocol by which every gateway writer appends a message to
// it and announces finished files in REPLIES.
//
// A reply file is written under a temporary name (MAILnnnn.QVT) while it
// receives messages, created exclusively.  Rotation makes it durable, gives
// it its final name (MAILnnnn.MSG, never replacing a file of that name) and
// only then appends its REPLIES line, so the fetcher never meets a reply
// file that is half written: a run killed at any instant leaves either a
// listed file of complete messages or an unlisted temporary file, which
// RemoveStaleReplyFiles clears at the start of the next run.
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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/durable.h"
#include "common/unique_fd.h"
#include "frame/frame_limits.h"

namespace qv {

struct GatewayRun;

enum class ReplyKind : uint8_t { Mail = 0, News = 1 };

struct ReplyFileState {
    uint32_t pendingCount = 0;  // messages in the current file not yet in REPLIES
    uint16_t number = 0;        // number in the current file's name
    std::string fileName;       // full path of the current file; empty until assigned
    std::string tempName;       // where the current file is written until announced
    bool listedUnsynced = false;  // a REPLIES line was added and is not yet on disk
    WritebackWindow writeback{kReplyWritebackBlock};  // the current file's bytes not yet sent to the disk
    // With SeparateMSG Yes a writer may announce finished files in batches:
    // their numbers wait here until the next RotateReplyFile.
    bool batchAnnouncements = false;
    std::vector<uint16_t> finished;
    // With SeparateMSG No a writer may keep the current file open from
    // message to message (each message is still flushed whole); it is
    // closed before the file is synced and announced.
    bool keepOpen = false;
    std::unique_ptr<char[]> openBuffer;  // the stream's buffer; outlives it
    UniqueFile open;
    // With SeparateMSG Yes a finished file is handed to the disk at once; a
    // writer of many small files that are synced together turns that off.
    bool writebackFinished = true;
    // The files waiting for the next RotateReplyFile are on the disk
    // already (SyncReplyFiles); a new message clears it.
    bool synced = false;
};

// Finished files whose announcement waits are announced at this many.
inline constexpr size_t kMaxUnannouncedReplies = 1024;

// Announces the current file of `kind` in REPLIES when it holds messages
// (and the finished files that wait, see batchAnnouncements), then assigns
// the next free file name (MAILnnnn.MSG / NEWSnnnn.MSG in SoupDir) unless
// the current, still empty file stays in use.  The files reach the disk in
// one go before their names and REPLIES lines.  False when messages were
// pending and could not be announced (such a file is left under its final
// name without a REPLIES line, or under its temporary name).
bool RotateReplyFile(GatewayRun &run, ReplyKind kind);

// Makes the closed reply files of both kinds that wait for their
// announcement durable in one sync of the SOUP folder's file system, so
// that the RotateReplyFile calls that follow need not sync each kind by
// itself.  Does nothing (the rotations then sync as usual) when at most
// one file waits, a file is still open, or the sync failed.
void SyncReplyFiles(GatewayRun &run);

// Makes the REPLIES lines added so far durable (REPLIES and the SOUP
// folder flushed to the disk).  A writer calls it before it removes the
// source of messages it announced.  False when that failed.
bool SyncReplyIndex(GatewayRun &run);

// True when a reply file of either kind holds messages not yet announced.
bool ReplyMessagesPending(const GatewayRun &run);

// Removes the temporary reply files (MAILnnnn.QVT, NEWSnnnn.QVT) that a
// run killed before it announced them left in SoupDir.  Their messages
// were never listed, and their sources were kept.  Call it at the start of
// a command, under the SOUP folder lock.
void RemoveStaleReplyFiles(GatewayRun &run);

// Appends one message to the current file of `kind`: a four-byte length,
// most significant byte first, then what `writeMessage` writes (header
// lines, an empty line, the body).  Counts it and, with SeparateMSG Yes,
// rotates.  False when the file could not be opened, `writeMessage`
// reported failure (the file is then left as it was), or, with SeparateMSG
// Yes, the message could not be announced.  The disk is asked to start on
// the file at every large block and on a finished SeparateMSG file (a
// hint, no sync), so the sync before the announcement waits little.
bool AppendReplyMessage(GatewayRun &run, ReplyKind kind,
                        const std::function<bool(std::FILE *)> &writeMessage);
// The same for a message held in memory.
bool AppendReplyMessage(GatewayRun &run, ReplyKind kind, std::string_view message);

}  // namespace qv
