// list_config_fuzz.cpp - feeds arbitrary bytes as a list configuration
// file through the list loader, reads every indexed member back, appends a
// member and packs the file; packing the packed file again must change
// nothing.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame/gateway_run.h"
#include "frame/import_message.h"
#include "lists/list_command.h"
#include "lists/list_members.h"
#include "lists/list_session.h"
#include "lists/load_list_config.h"
#include "lists/pack_lists.h"

namespace {

// A folder of its own for the run, removed at the end.
// (Kept for the whole process: the exit handler still needs it.)
const std::string &Folder() {
    static const std::string *folder = [] {
        char name[] = "/tmp/qvfuzz.XXXXXX";
        const char *made = mkdtemp(name);
        auto *path = new std::string(std::string(made ? made : "/tmp/qvfuzz.failed") + "/");
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return path;
    }();
    return *folder;
}

long Members(qv::GatewayRun &run) {
    long count = 0;
    qv::ForEachListMember(run.lists.lists.back(), run.log, [&](const qv::ListUser &) { count++; });
    return count;
}

std::string Contents(const std::string &path) {
    std::string bytes;
    if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
        std::fclose(file);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = Folder() + "fuzz.lst";
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    qv::GatewayRun run;
    run.config.SoupDir = Folder() + "none/";  // replies find no folder: none are written
    if (qv::LoadListConfig(run.lists, {Folder(), false}, path)) {
        Members(run);
        qv::ImportMessage msg;
        msg.senderAddress = "fuzz@example.org";
        msg.senderName = "Fuzz";
        msg.subject = "subscribe";
        qv::ImportCounters counters;
        {
            qv::ListSession session(run);
            qv::HandleListCommand(session, run.lists.lists.back(), qv::ListCommand::Subscribe,
                                  msg, counters);
        }
        qv::PackLists(run);
        std::string packed = Contents(path);
        qv::PackLists(run);
        if (Contents(path) != packed) std::abort();  // a packed file has nothing left to pack
        Members(run);
    }
    std::remove(path.c_str());
    return 0;
}
