// soup_packet_generator.cpp - a SOUP packet for the import benchmark,
// written with the same index line forms and length records the fetcher
// uses.

#include "soup_packet_generator.h"

#include <cstdio>

#include "common/soup_index.h"
#include "common/soup_message.h"

namespace qv::bench {

namespace {

// Appends `messages` messages of one area to a new message file and lists
// it in AREAS.  `group` empty: mail.
bool WriteMessageFile(const std::string &dir, unsigned long number, const std::string &group,
                      long messages, const SoupPacketPlan &plan, BenchRandom &random,
                      MessageGenerator &generator, SoupPacketStats &stats, std::string &error) {
    char name[16];
    // The number becomes eight hex digits, so 10 gives 0000000A.MSG.
    std::snprintf(name, sizeof name, "%08lX.MSG", number);
    std::string path = dir + name;
    // Binary mode keeps each LF a single byte; a translated line end would make the record longer
    // than its length prefix says.
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    std::string head, body;
    bool ok = true;
    for (long i = 0; i < messages && ok; i++) {
        size_t size = random.LogUniform(plan.minSize, plan.maxSize);
        bool multipart = random.Chance(plan.multipartShare);
        if (group.empty()) {
            generator.Mail(size, multipart, head, body);
            stats.mails++;
        } else {
            generator.Article(group, plan.groups, size, multipart, head, body);
            stats.articles++;
        }
        stats.multipart += multipart;
        stats.messages++;
        size_t length = head.size() + body.size();
        // The prefix counts header block and body together, without its own bytes. The first short
        // write clears `ok` and ends the loop.
        ok = WriteSoupLength(file, static_cast<uint32_t>(length)) &&
             std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
             std::fwrite(body.data(), 1, body.size(), file) == body.size();
        stats.bytes += static_cast<int64_t>(kSoupLengthSize + length);
    }
    // Buffered data may reach the disk only at the close, so a full disk can show up here first.
    // The file is closed after a failed write too.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        error = "cannot write " + path;
        return false;
    }
    // AREAS gets its line only once the message file is complete, so a failed file is never
    // listed.
    std::string line =
        group.empty() ? FormatAreasMailLine(number) : FormatAreasNewsLine(number, group);
    if (!AppendSoupIndexLine(dir + "AREAS", line)) {
        error = "cannot write " + dir + "AREAS";
        return false;
    }
    stats.bytes += static_cast<int64_t>(line.size());
    stats.files++;
    return true;
}

}  // namespace

// On false, the files written so far stay in `dir` and `stats` holds partial counts.
bool GenerateSoupPacket(const std::string &dir, const SoupPacketPlan &plan, SoupPacketStats &stats,
                        std::string &error) {
    BenchRandom random(plan.seed);
    MessageGenerator generator(plan.seed * 7919 + 1, plan.users);
    stats = {};
    unsigned long number = 0;
    size_t areas = plan.groups.size() + 1;  // area 0 is mail
    for (int run = 0; run < plan.fetchRuns; run++) {
        // The remainder goes to the first runs, one message each: 10 messages in 4 runs give 3, 3,
        // 2 and 2.
        long inRun = plan.messages / plan.fetchRuns + (run < plan.messages % plan.fetchRuns);
        std::vector<long> counts(areas, 0);
        for (long i = 0; i < inRun; i++) {
            // Without groups everything is mail, and Below() is never asked to pick from zero
            // groups.
            if (plan.groups.empty() || !random.Chance(plan.newsShare))
                counts[0]++;
            else
                counts[1 + random.Below(plan.groups.size())]++;
        }
        // The run's messages are counted per area first, so that each area's share goes into one
        // file.
        for (size_t a = 0; a < areas; a++) {
            // An area without messages gets no file and uses up no number.
            if (counts[a] == 0) continue;
            const std::string group = a == 0 ? std::string() : plan.groups[a - 1];
            // `number` runs on across fetch runs, so a later run does not overwrite an earlier
            // one's files.
            if (!WriteMessageFile(dir, number++, group, counts[a], plan, random, generator, stats,
                                  error))
                return false;
        }
    }
    return true;
}

}  // namespace qv::bench
