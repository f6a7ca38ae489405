// reply_poster.cpp - the REPLIES walk of both posters.
//
// Prints "! Error in REPLIES file", "! Unknown message kind in REPLIES",
// "! Unknown message format in REPLIES", "! Bad message file name in
// REPLIES: %s", "! Cannot open message file %s", "! Error in message file
// %s", the other kind's "... found --- will keep REPLIES file", and the
// transfer's "(skipping ... post)" when it ends on the failure path.

#include "fetcher/reply_poster.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "common/printable_text.h"
#include "common/soup_message.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "fetcher/fetcher_limits.h"
#include "fetcher/message_text.h"
#include "fetcher/refusal_notice.h"
#include "fetcher/reply_file.h"

namespace qv {
namespace {

// A REPLIES prefix names a file in the packet directory and nothing else:
// no separator, no "..", not longer than a file name may be.
bool IsPlainPrefix(const std::string &prefix) {
    return !prefix.empty() && prefix.size() <= kMaxPrefix &&
           prefix.find_first_of("/\\") == std::string::npos && prefix.find("..") == std::string::npos;
}

enum class FileEnd { Done, Broken, Stopped };

// Posts the messages of one open reply file.  Its records are cut and read
// through the file's cursor; `text` holds each message in turn.
FileEnd PostFile(KerloRun &run, ReplyTransport &transport, ReplyFile &reply, char letter,
                 std::string &text) {
    SoupFileCursor &cursor = reply.Cursor();
    int64_t next = 0;
    bool keptQueued = false;
    FileEnd end = FileEnd::Done;
    for (;;) {
        int64_t recordStart = next;
        cursor.MoveTo(next);
        int32_t length = nextmessage(cursor, letter, reply.Size());
        // A read error looks like the end of the file to the cutter: what
        // is left stays queued, it is not taken as sent.
        if (length < 0 || cursor.Error() != 0) {
            logprintf(run.log, "! Error in message file %s\n", reply.Path().c_str());
            reply.KeepFrom(recordStart);
            break;
        }
        if (length == 0) break;
        int64_t start = cursor.Offset();
        next = start + length;
        RecordRange record{recordStart, next};
        if (reply.HandledBefore(recordStart)) continue;
        MessageSource message = loadmessage(cursor, reply.File(), start, next, text);
        PostResult result = transport.Post(message, reply.Path().c_str());
        if (result == PostResult::Handled) {
            reply.MarkHandled(record);
        } else if (result == PostResult::Kept || result == PostResult::Bad) {
            reply.Keep(record);
            keptQueued = keptQueued || result == PostResult::Kept;
        } else {
            reply.KeepFrom(recordStart);
            end = result == PostResult::Broken ? FileEnd::Broken : FileEnd::Stopped;
            break;
        }
    }
    reply.Finish(run.log);
    if (reply.AnyKept()) run.leftovers.Note();
    // A message left queued for the next run keeps REPLIES and its line.
    if (keptQueued) run.killreplies = 0;
    return end;
}

}  // namespace

PostResult returntoauthor(KerloRun &run, const RefusalFacts &facts, const MessageSource &message,
                          const std::string &author, bool delivered) {
    const KerloConfig &cfg = run.config;
    std::string text = composenotice(facts, message, cfg.hostname, std::time(nullptr), ++run.notices);
    std::string path;
    if (writenotice(cfg.soupdir, text, path)) {
        logprintf(run.log, "* Refusal returned to %s\n", PrintableText(author).c_str());
        return PostResult::Handled;
    }
    logprintf(run.log, "! Cannot write the refusal notice: %s\n", std::strerror(errno));
    return delivered ? PostResult::Handled : PostResult::Kept;
}

int postreplies(KerloRun &run, const PosterKind &kind, ReplyTransport &transport) {
    const KerloConfig &cfg = run.config;
    auto failure = [&]() {
        transport.Close();
        run.killreplies = 0;
        logprintf(run.log, "%s", kind.skipping);
        return 0;
    };
    UniqueFile replies(std::fopen((cfg.soupdir + "REPLIES").c_str(), "rb"));
    if (!replies) {
        if (cfg.verbose) logprintf(run.log, "%s", kind.noReplies);
        return 1;
    }
    bool connected = false;
    std::string line;
    std::string text;  // each message in turn, its room reused
    while (ReadSoupIndexLine(replies.get(), kMaxIndexLine, line)) {
        SoupIndexLine fields;
        if (!SplitSoupIndexLine(line, fields)) {
            logprintf(run.log, "! Error in REPLIES file\n");
            run.killreplies = 0;
            continue;
        }
        if (EqualsNoCase(fields.second, kind.otherWord)) {
            if (!kind.otherSelected) {
                logprintf(run.log, "%s", kind.otherFound);
                run.killreplies = 0;
            }
            continue;
        }
        if (!EqualsNoCase(fields.second, kind.word)) {
            if (kind.reportUnknownAlways || !kind.otherSelected)
                logprintf(run.log, "! Unknown message kind in REPLIES\n");
            run.killreplies = 0;
            continue;
        }
        SoupFormat format;
        if (fields.encoding.empty() || !SoupFormatFromLetter(fields.encoding[0], format)) {
            logprintf(run.log, "! Unknown message format in REPLIES\n");
            run.killreplies = 0;
            continue;
        }
        if (!IsPlainPrefix(fields.prefix)) {
            logprintf(run.log, "! Bad message file name in REPLIES: %s\n",
                      PrintableText(fields.prefix).c_str());
            run.killreplies = 0;
            continue;
        }
        if (!connected) {
            if (!transport.Connect()) return failure();
            connected = true;
        }
        ReplyFile reply;
        std::string path = cfg.soupdir + fields.prefix + ".MSG";
        if (!reply.Open(path, cfg.testmode != 0)) {
            logprintf(run.log, "! Cannot open message file %s\n", path.c_str());
            continue;
        }
        FileEnd end = PostFile(run, transport, reply, fields.encoding[0], text);
        if (end == FileEnd::Broken) {
            transport.Quit();
            return failure();
        }
        if (end == FileEnd::Stopped) return failure();
    }
    replies.reset();
    if (connected) {
        if (cfg.verbose) logprintf(run.log, "+ Signing off...\n");
        if (!transport.SignOff()) return failure();
    } else if (cfg.verbose) {
        logprintf(run.log, "%s", kind.nothingPosted);
    }
    if (run.killreplies == -1) run.killreplies = 1;
    return 1;
}

}  // namespace qv
