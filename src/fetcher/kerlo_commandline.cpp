// kerlo_commandline.cpp - command words and options of kerlo.  Words and
// options are compared without regard to case and may be abbreviated to
// their first letter; of each pair (email/news, fetch/post) the last word
// given wins.

#include "fetcher/kerlo_commandline.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "common/config_search.h"
#include "common/limits.h"
#include "common/text.h"

namespace qv {
namespace {

// Takes the whole word or its first letter, nothing between: "e" and "email" match, "em" does not.
// This works because the five command words start with different letters; a new word sharing one
// would be hidden by whichever is tested first.
bool IsWord(std::string_view arg, const char *word) {
    return EqualsNoCase(arg, word) || EqualsNoCase(arg, std::string_view(word, 1));
}

// Exactly `count` unsigned numbers separated by `sep`, nothing else.
bool ReadNumbers(std::string_view text, char sep, unsigned *out[3]) {
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != sep) return false;
            ++pos;
        }
        size_t start = pos;
        unsigned long value = 0;
        // With a 64-bit unsigned long the sum cannot wrap: the loop stops at the first value above
        // 32 bits, for example 4294967296, and the test below then refuses the text.
        while (pos < text.size() && IsAsciiDigit(text[pos]) && value <= 0xFFFFFFFFul) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        if (pos == start || value > 0xFFFFFFFFul) return false;
        *out[i] = static_cast<unsigned>(value);
    }
    return true;
}

// "/list=<file>[;YYYY-MM-DD[;HH:MM:SS]]" after its "=".
bool ParseList(std::string_view text, KerloConfig &cfg) {
    cfg.listnews = 1;
    // The year stays 0 when no date follows the file name, even if an earlier /list option had set
    // one.
    cfg.listyear = 0;
    size_t semi = text.find(';');
    cfg.listfilename = CopyCut(text.substr(0, semi), kMaxPath);
    if (semi == std::string_view::npos) return true;
    std::string_view rest = text.substr(semi + 1);
    size_t semi2 = rest.find(';');
    unsigned *date[3] = {&cfg.listyear, &cfg.listmonth, &cfg.listday};
    // For "groups.txt;2026-03-01;12:30:00" the first semicolon ends the file name and the second
    // ends the date. Without a second one semi2 is npos, and substr takes the whole rest as the
    // date.
    if (!ReadNumbers(rest.substr(0, semi2), '-', date)) return false;
    // A date without a time means midnight.
    cfg.listhour = cfg.listmin = cfg.listsec = 0;
    if (semi2 == std::string_view::npos) return true;
    unsigned *time[3] = {&cfg.listhour, &cfg.listmin, &cfg.listsec};
    return ReadNumbers(rest.substr(semi2 + 1), ':', time);
}

// The caller has removed just one leading character, so "--test" arrives here as "-test" and is
// refused. Options take either the full name or the single letter, as command words do.
bool ParseOption(std::string_view opt, KerloConfig &cfg) {
    if (EqualsNoCase(opt, "test") || EqualsNoCase(opt, "t")) {
        cfg.testmode = 1;
    } else if (EqualsNoCase(opt, "verbose") || EqualsNoCase(opt, "v")) {
        cfg.verbose = 1;
    } else if (EqualsNoCase(opt, "status") || EqualsNoCase(opt, "s")) {
        cfg.exitstatus = 1;
    } else if (StartsWithNoCase(opt, "config=")) {
        cfg.configfile = CopyCut(opt.substr(7), kMaxPath);
        // findconfigfile passes this flag on to the search, so that a file named by the user is
        // told apart from the default name.
        cfg.configgiven = 1;
    } else if (StartsWithNoCase(opt, "c=")) {
        cfg.configfile = CopyCut(opt.substr(2), kMaxPath);
        cfg.configgiven = 1;
    } else if (StartsWithNoCase(opt, "list=") || StartsWithNoCase(opt, "l=")) {
        // Cutting at the first "=" serves both spellings, and a file name may itself contain "=".
        return ParseList(opt.substr(opt.find('=') + 1), cfg);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Command words narrow two independent choices that both start fully open, and options go straight
// into `cfg`. For "email fetch" the flags end as email 1, news 0, fetch 1, post 0, so only
// transfer[EMAIL][FETCH] is set. When an argument is refused, options read before it have already
// changed `cfg`, but the transfer flags are untouched.
bool parsecommandline(int argc, const char *const *argv, KerloConfig &cfg) {
    int email = 1, news = 1, fetch = 1, post = 1;
    bool command = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!arg.empty() && (arg[0] == '/' || arg[0] == '-')) {
            if (!ParseOption(arg.substr(1), cfg)) return false;
            continue;
        }
        if (IsWord(arg, "all")) {
            // This reopens email and news only; "fetch all" still fetches without posting.
            email = news = 1;
        } else if (IsWord(arg, "email")) {
            email = 1;
            news = 0;
        } else if (IsWord(arg, "news")) {
            email = 0;
            news = 1;
        } else if (IsWord(arg, "fetch")) {
            fetch = 1;
            post = 0;
        } else if (IsWord(arg, "post")) {
            fetch = 0;
            post = 1;
        } else {
            return false;
        }
        command = true;
    }
    // Options alone do not start a run: "/test" without a command word leads to the usage text.
    if (!command) return false;
    // The columns NONE and BOTH of the table are not written here; runtransfers reads just these
    // four entries.
    cfg.transfer[EMAIL][FETCH] = email && fetch;
    cfg.transfer[EMAIL][POST] = email && post;
    cfg.transfer[NEWS][FETCH] = news && fetch;
    cfg.transfer[NEWS][POST] = news && post;
    return true;
}

// showhelp prints this text first and then adds to it, so a line added here appears in both.
void showusage() {
    std::fputs("Usage: (all commands & options can be abbreviated to their first letter)\n\n",
               stdout);
    std::fputs("kerlo all            fetch/post email & news\n", stdout);
    std::fputs("kerlo email          fetch/post email only (no news)\n", stdout);
    std::fputs("kerlo news           fetch/post news only (no email)\n", stdout);
    std::fputs("kerlo fetch          fetch mail/news only (no posting)\n", stdout);
    std::fputs("kerlo post           post mail/news only (no fetching)\n", stdout);
    std::fputs("(email/news and fetch/post may be combined)\n", stdout);
    std::fputs("\nCommandline options:\n\n", stdout);
    std::fputs("/config=<filename>   use <filename> as configuration file\n", stdout);
    std::fputs("/list=<filename>     list newsgroups into file\n", stdout);
    std::fputs("   [;<YYYY-MM-DD[;HH:MM:SS>]]   list new newsgroups since date\n", stdout);
    std::fputs("/test                don't delete mail/files after processing\n", stdout);
    std::fputs("/verbose             display additional information\n", stdout);
}

// The path shown at the end comes from the same SystemConfigFile call that findconfigfile uses, so
// the text names the place really searched.
void showhelp() {
    showusage();
    std::fputs("/status              exit code 75 when something was left for the next run\n",
               stdout);
    std::fputs("--help               show this text\n", stdout);
    std::fputs("--version            show the program's version\n\n", stdout);
    std::printf("Without /config= the configuration is kerlo.cfg beside the program,\n"
                "else %s.  See kerlo(1) and kerlo.cfg(5).\n",
                SystemConfigFile("kerlo", "kerlo.cfg").c_str());
}

}  // namespace qv
