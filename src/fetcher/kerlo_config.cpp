// kerlo_config.cpp - readconfigfile: the fetcher's configuration keywords.
//
// One keyword per line, its value after the first blank; ";" starts a
// comment line.  Later lines override earlier ones, FETCHONLY accumulates,
// INCLUDE reads another file in place.  Warnings: "unknown keyword", "too
// many FetchOnly keywords", "include files nested too deeply", and for a
// value a keyword does not take (a TLS mode, Yes/No, a fingerprint, an
// authentication mechanism) a line naming what it takes.

#include "fetcher/kerlo_config.h"

#include <cstdio>

#include "common/config_line.h"
#include "common/config_values.h"
#include "common/limits.h"
#include "fetcher/fetcher_limits.h"
#include "common/text.h"

namespace qv {
namespace {

// A setter returns false when the value is not one it takes; the line is
// then reported with the keyword's warning and changes nothing.
using Setter = bool (*)(KerloConfig &cfg, std::string_view value);

// One row of the keyword table. ReadFile matches `name` without regard to case, calls `set` with
// the rest of the line, and prints `warning` when the setter returns false.
struct Keyword {
    const char *name;
    Setter set;
    const char *warning;
};

// For setters that return true for every value, so this empty text is not printed.
constexpr const char *kNoWarning = "";
constexpr const char *kYesNoWarning = "value must be Yes or No";
constexpr const char *kTlsWarning = "TLS mode must be No, STARTTLS or Yes";
constexpr const char *kMechWarning = "authentication mechanism must be PASSWORD or XOAUTH2";

// The value is parsed into a local first, so a refused line leaves the setting as an earlier line
// or the default made it.
bool SetYesNo(bool &setting, std::string_view v) {
    bool value = false;
    if (!ParseYesNo(v, value)) return false;
    setting = value;
    return true;
}

bool SetMech(AuthMech &setting, std::string_view v) {
    if (EqualsNoCase(v, "PASSWORD"))
        setting = AuthMech::Password;
    else if (EqualsNoCase(v, "XOAUTH2"))
        setting = AuthMech::XOAuth2;
    else
        return false;
    return true;
}

// A text setting, cut to `limit` characters.
template <std::string KerloConfig::*Field, size_t Limit>
bool SetText(KerloConfig &c, std::string_view v) {
    // Field and limit are template arguments, so each use in the table is a plain function that
    // fits the Setter pointer type. A value that is too long is cut without a warning.
    c.*Field = CopyCut(v, Limit);
    return true;
}

template <TlsMode KerloConfig::*Field>
bool SetTls(KerloConfig &c, std::string_view v) {
    return parsetlsmode(v, c.*Field);
}

// A row added here is known to ReadFile and to kerlokeywords at once. FETCHONLY and INCLUDE are
// absent because they need more than a setter gets: INCLUDE needs the nesting depth, and FETCHONLY
// has a count limit with its own warning. ReadFile handles both after the table search.
const Keyword kKeywords[] = {
    {"HOSTNAME", SetText<&KerloConfig::hostname, kMaxText>, kNoWarning},
    {"POPUSER", SetText<&KerloConfig::popuser, kMaxShortText>, kNoWarning},
    {"POPHOST", SetText<&KerloConfig::pophost, kMaxText>, kNoWarning},
    {"POPPASS", SetText<&KerloConfig::poppass, kMaxShortText>, kNoWarning},
    {"SMTPHOST", SetText<&KerloConfig::smtphost, kMaxText>, kNoWarning},
    {"NNTPHOST", SetText<&KerloConfig::nntphost, kMaxText>, kNoWarning},
    {"SOUPDIR",
     [](KerloConfig &c, std::string_view v) {
         // The stored directory must end in a separator, since kerlomain appends "REPLIES" to it
         // directly.
         c.soupdir = DirectoryValue(v, kMaxPath);
         return true;
     },
     kNoWarning},
    {"NEWSGROUPS", SetText<&KerloConfig::newsgroupsfile, kMaxPath>, kNoWarning},
    {"LOGFILE",
     [](KerloConfig &c, std::string_view v) {
         // A setter can use c.programdir only because kerlomain fills it in before it reads the
         // configuration.
         c.logfile = PathInProgramDir(CopyCut(v, kMaxPath), c.programdir, kMaxPath);
         return true;
     },
     kNoWarning},
    {"POPTLS", SetTls<&KerloConfig::poptls>, kTlsWarning},
    {"SMTPTLS", SetTls<&KerloConfig::smtptls>, kTlsWarning},
    {"NNTPTLS", SetTls<&KerloConfig::nntptls>, kTlsWarning},
    {"TLSCAFILE",
     [](KerloConfig &c, std::string_view v) {
         c.tls.cafile = PathInProgramDir(CopyCut(v, kMaxPath), c.programdir, kMaxPath);
         return true;
     },
     kNoWarning},
    {"TLSFINGERPRINT",
     [](KerloConfig &c, std::string_view v) {
         std::string pin;
         // A malformed fingerprint and one beyond the limit are refused alike, so both get the
         // same warning; the pins already stored stay in force.
         if (!parsefingerprint(v, pin) || c.tls.fingerprints.size() >= kMaxFingerprints)
             return false;
         c.tls.fingerprints.push_back(pin);
         return true;
     },
     "fingerprint must be 64 hexadecimal digits (SHA-256), at most 16 of them"},
    {"POPAPOP", [](KerloConfig &c, std::string_view v) { return SetYesNo(c.popapop, v); },
     kYesNoWarning},
    {"POPAUTHMECH",
     [](KerloConfig &c, std::string_view v) { return SetMech(c.popauthmech, v); }, kMechWarning},
    {"SMTPUSER", SetText<&KerloConfig::smtpuser, kMaxText>, kNoWarning},
    {"SMTPPASS", SetText<&KerloConfig::smtppass, kMaxShortText>, kNoWarning},
    {"SMTPAUTHMECH",
     [](KerloConfig &c, std::string_view v) { return SetMech(c.smtpauthmech, v); },
     kMechWarning},
    {"SMTPAUTHPLAIN",
     [](KerloConfig &c, std::string_view v) { return SetYesNo(c.smtpauthplain, v); },
     kYesNoWarning},
    {"NNTPUSER", SetText<&KerloConfig::nntpuser, kMaxText>, kNoWarning},
    {"NNTPPASS", SetText<&KerloConfig::nntppass, kMaxShortText>, kNoWarning},
    {"POPPASSCMD", SetText<&KerloConfig::poppasscmd, kMaxPassCommand>, kNoWarning},
    {"SMTPPASSCMD", SetText<&KerloConfig::smtppasscmd, kMaxPassCommand>, kNoWarning},
    {"NNTPPASSCMD", SetText<&KerloConfig::nntppasscmd, kMaxPassCommand>, kNoWarning},
    {"BOUNCES", [](KerloConfig &c, std::string_view v) { return SetYesNo(c.bounces, v); },
     kYesNoWarning},
};

// Reads one file line by line into `cfg` and calls itself for INCLUDE, so included settings take
// effect at that point and lines after the INCLUDE can override them. The result is false only
// when this file itself cannot be opened. For an included file that result is ignored: the error
// is printed and the outer file is read on.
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
        // Each nested call has its own reader, path and number, so a warning names the file and
        // line it belongs to.
        long number = reader.LineNumber();
        bool known = false;
        for (const Keyword &k : kKeywords) {
            if (EqualsNoCase(split.word, k.name)) {
                if (!k.set(cfg, split.rest)) configwarn(k.warning, number, path);
                // Set even when the value was refused, or the line would be reported a second time
                // as an unknown keyword.
                known = true;
                break;
            }
        }
        if (known) continue;
        if (EqualsNoCase(split.word, "FETCHONLY")) {
            // Addresses beyond the limit are dropped with a warning each, and reading goes on. The
            // count covers the main file and its includes together, because they share `cfg`.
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

// The main file has depth 0; each INCLUDE level adds one until kMaxIncludeDepth stops it.
bool readconfigfile(KerloConfig &cfg, const std::string &name) { return ReadFile(cfg, name, 0); }

// The two names added by hand are those ReadFile compares outside the table; a further keyword
// handled there must be added here too.
std::vector<std::string> kerlokeywords() {
    std::vector<std::string> names;
    for (const Keyword &k : kKeywords) names.emplace_back(k.name);
    names.emplace_back("FETCHONLY");
    names.emplace_back("INCLUDE");
    return names;
}

}  // namespace qv
