// kerlo_config.cpp - readconfigfile: the fetcher's configuration keywords.
//
// One keyword per line, its value after the first blank; ";" starts a
// comment line.  Later lines override earlier ones, FETCHONLY accumulates,
// INCLUDE reads another file in place.  Warnings: "unknown keyword", "too
// many FetchOnly keywords", "include files nested too deeply".

#include "fetcher/kerlo_config.h"

#include <cstdio>

#include "common/config_line.h"
#include "common/config_values.h"
#include "common/limits.h"
#include "fetcher/fetcher_limits.h"
#include "common/text.h"

namespace qv {
namespace {

using Setter = void (*)(KerloConfig &cfg, std::string_view value);

struct Keyword {
    const char *name;
    Setter set;
};

const Keyword kKeywords[] = {
    {"HOSTNAME", [](KerloConfig &c, std::string_view v) { c.hostname = CopyCut(v, kMaxText); }},
    {"POPUSER", [](KerloConfig &c, std::string_view v) { c.popuser = CopyCut(v, kMaxShortText); }},
    {"POPHOST", [](KerloConfig &c, std::string_view v) { c.pophost = CopyCut(v, kMaxText); }},
    {"POPPASS", [](KerloConfig &c, std::string_view v) { c.poppass = CopyCut(v, kMaxShortText); }},
    {"SMTPHOST", [](KerloConfig &c, std::string_view v) { c.smtphost = CopyCut(v, kMaxText); }},
    {"NNTPHOST", [](KerloConfig &c, std::string_view v) { c.nntphost = CopyCut(v, kMaxText); }},
    {"SOUPDIR",
     [](KerloConfig &c, std::string_view v) { c.soupdir = DirectoryValue(v, kMaxPath); }},
    {"NEWSGROUPS",
     [](KerloConfig &c, std::string_view v) { c.newsgroupsfile = CopyCut(v, kMaxPath); }},
    {"LOGFILE",
     [](KerloConfig &c, std::string_view v) {
         c.logfile = PathInProgramDir(CopyCut(v, kMaxPath), c.programdir, kMaxPath);
     }},
};

bool ReadFile(KerloConfig &cfg, const std::string &name, int depth) {
    std::string path = PathInProgramDir(name, cfg.programdir, kMaxPath);
    FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        std::fprintf(stderr, "Error: can't read %s\n", path.c_str());
        return false;
    }
    ConfigLineReader reader(file, kMaxFetcherLine);
    std::string line;
    while (reader.Next(line)) {
        if (IsConfigSkipLine(line)) continue;
        WordSplit split = SplitFirstWord(line);
        long number = reader.LineNumber();
        bool known = false;
        for (const Keyword &k : kKeywords) {
            if (EqualsNoCase(split.word, k.name)) {
                k.set(cfg, split.rest);
                known = true;
                break;
            }
        }
        if (known) continue;
        if (EqualsNoCase(split.word, "FETCHONLY")) {
            if (cfg.fetchonlyaddr.size() >= kMaxFetchOnly)
                configwarn("too many FetchOnly keywords", number, path);
            else
                cfg.fetchonlyaddr.emplace_back(CopyCut(split.rest, kMaxText));
        } else if (EqualsNoCase(split.word, "INCLUDE")) {
            // A file that includes itself would never end: nesting is bounded.
            if (depth + 1 >= kMaxIncludeDepth)
                configwarn("include files nested too deeply", number, path);
            else
                ReadFile(cfg, std::string(split.rest), depth + 1);
        } else {
            configwarn("unknown keyword", number, path);
        }
    }
    std::fclose(file);
    return true;
}

}  // namespace

bool readconfigfile(KerloConfig &cfg, const std::string &name) { return ReadFile(cfg, name, 0); }

std::vector<std::string> kerlokeywords() {
    std::vector<std::string> names;
    for (const Keyword &k : kKeywords) names.emplace_back(k.name);
    names.emplace_back("FETCHONLY");
    names.emplace_back("INCLUDE");
    return names;
}

}  // namespace qv
