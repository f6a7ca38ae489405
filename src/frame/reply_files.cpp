// reply_files.cpp - SOUP reply file rotation and message appending.

#include "frame/reply_files.h"

#include <unistd.h>

#include <cstdint>

#include "frame/gateway_run.h"
#include "frame/unique_names.h"

namespace qv {

namespace {

struct ReplyKindInfo {
    const char *prefix;  // file name prefix
    const char *name;    // kind name in REPLIES
    char typeLetter;     // message type letter in REPLIES
};

const ReplyKindInfo &InfoOf(ReplyKind kind) {
    static const ReplyKindInfo kInfo[2] = {{"MAIL", "mail", 'b'}, {"NEWS", "news", 'B'}};
    return kInfo[static_cast<size_t>(kind)];
}

}  // namespace

void RotateReplyFile(GatewayRun &run, ReplyKind kind) {
    ReplyFileState &state = run.Reply(kind);
    const ReplyKindInfo &info = InfoOf(kind);
    if (state.pendingCount != 0) {
        std::string replies = run.config.SoupDir + "REPLIES";
        std::FILE *file = std::fopen(replies.c_str(), "a");
        if (file != nullptr) {
            std::fprintf(file, "%s%04X\t%s\t%cn\n", info.prefix,
                         static_cast<unsigned>(state.number), info.name, info.typeLetter);
            std::fclose(file);
        } else {
            logprintf(run.log, "Error: can't append to %s\n", replies.c_str());
        }
    } else if (!state.fileName.empty()) {
        return;  // the current file holds nothing yet and stays in use
    }
    state.pendingCount = 0;
    std::string name;
    uint16_t number = 0;
    if (UniqueNumberedName(run.log, run.config.SoupDir, info.prefix, ".MSG", name, number)) {
        state.fileName = name;
        state.number = number;
    } else {
        state.fileName.clear();
    }
}

bool AppendReplyMessage(GatewayRun &run, ReplyKind kind,
                        const std::function<bool(std::FILE *)> &writeMessage) {
    ReplyFileState &state = run.Reply(kind);
    if (state.fileName.empty()) RotateReplyFile(run, kind);
    if (state.fileName.empty()) return false;
    std::FILE *file = std::fopen(state.fileName.c_str(), "r+b");
    if (file == nullptr) file = std::fopen(state.fileName.c_str(), "w+b");
    if (file == nullptr) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long start = ok ? std::ftell(file) : -1;
    static const unsigned char kPlaceholder[4] = {0, 0, 0, 0};
    ok = ok && start >= 0 && std::fwrite(kPlaceholder, 1, 4, file) == 4;
    ok = ok && writeMessage(file) && std::fflush(file) == 0;
    long end = ok ? std::ftell(file) : -1;
    ok = ok && end >= start + 4;
    if (ok) {
        auto length = static_cast<uint32_t>(end - start - 4);
        unsigned char bytes[4] = {
            static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
            static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
        ok = std::fseek(file, start, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4 &&
             std::fflush(file) == 0;
    }
    if (!ok && start >= 0) {
        // A message that could not be written whole must not leave a broken
        // record behind: the reader would take its length for the next one.
        std::fflush(file);
        int truncated = ftruncate(fileno(file), start);
        (void)truncated;
    }
    bool closed = std::fclose(file) == 0;
    if (!ok || !closed) return false;
    state.pendingCount++;
    if (run.config.SeparateMSG) RotateReplyFile(run, kind);
    return true;
}

bool AppendReplyMessage(GatewayRun &run, ReplyKind kind, std::string_view message) {
    return AppendReplyMessage(run, kind, [message](std::FILE *file) {
        return std::fwrite(message.data(), 1, message.size(), file) == message.size();
    });
}

}  // namespace qv
