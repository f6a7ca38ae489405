// command_line.cpp - commands, options and usage text of the gateway.

#include "app/command_line.h"

#include <cstdio>
#include <string_view>

#include "common/config_search.h"
#include "common/config_values.h"
#include "common/limits.h"
#include "common/text.h"

namespace qv {

namespace {

// Turns the words of the command line into RunOptions and prints the usage and help texts.
// ParseCommandLine tries each word as a command first, then strips one leading slash or dash and
// hands the rest to ReadOption, which uses ReadValueOption for the options that carry a value.
// Names match without regard to case, in full or as one letter. The first word that fits neither
// ends the parse, with the earlier words already stored in the options. The rule that ties a
// packet directory to export is checked after the last word, so /pkt= may stand before the
// command.
bool ReadCommandWord(std::string_view word, GatewayCommand &command) {
    static const struct {
        const char *full, *letter;
        GatewayCommand command;
    } kCommands[] = {
        {"import", "i", GatewayCommand::Import},
        {"export", "e", GatewayCommand::Export},
        {"pack", "p", GatewayCommand::Pack},
        {"check", "c", GatewayCommand::Check},
    };
    for (const auto &c : kCommands) {
        if (EqualsNoCase(word, c.full) || EqualsNoCase(word, c.letter)) {
            command = c.command;
            return true;
        }
    }
    return false;
}

// The text after a "name=" prefix (full or one letter), if the option has it.
bool ReadValueOption(std::string_view option, const char *full, const char *letter,
                     std::string_view &value) {
    // The two prefixes can't both fit: "config=x" has an o where "c=" wants the equals sign. The
    // value is a view into the caller's word and may be empty, as for "config=".
    for (std::string_view prefix : {std::string_view(full), std::string_view(letter)}) {
        if (StartsWithNoCase(option, prefix)) {
            value = option.substr(prefix.size());
            return true;
        }
    }
    return false;
}

// Expects the option without its leading slash or dash. An option without a value must match as a
// whole, so "T" is taken and "tests" is refused.
bool ReadOption(std::string_view option, RunOptions &options, bool &packetDirGiven) {
    std::string_view value;
    if (EqualsNoCase(option, "test") || EqualsNoCase(option, "t")) {
        options.test = true;
    } else if (EqualsNoCase(option, "verbose") || EqualsNoCase(option, "v")) {
        options.verbose = true;
    } else if (EqualsNoCase(option, "global") || EqualsNoCase(option, "g")) {
        options.global = true;
    } else if (EqualsNoCase(option, "status") || EqualsNoCase(option, "s")) {
        options.status = true;
    } else if (ReadValueOption(option, "config=", "c=", value)) {
        options.configFile = CopyCut(value, kMaxPath);
        options.configGiven = true;
    } else if (ReadValueOption(option, "pkt=", "p=", value)) {
        // An empty directory would stand for the root; it is refused.
        if (value.empty()) return false;
        options.packetDir = DirectoryValue(value, kMaxPath);
        packetDirGiven = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool ParseCommandLine(int argc, const char *const *argv, RunOptions &options) {
    bool packetDirGiven = false;
    for (int i = 1; i < argc; i++) {
        std::string_view word = argv[i];
        // A later command word replaces an earlier one: "import export" runs export.
        if (ReadCommandWord(word, options.command)) continue;
        if (word.empty() || (word[0] != '/' && word[0] != '-')) return false;
        // Just one character is cut off, so "--test" arrives as "-test" and is refused.
        if (!ReadOption(word.substr(1), options, packetDirGiven)) return false;
    }
    // Relies on the caller passing options whose command is still None.
    if (options.command == GatewayCommand::None) return false;
    return !packetDirGiven || options.command == GatewayCommand::Export;
}

void PrintUsage() {
    std::fputs(
        "Usage: (all commands & options can be abbreviated to their first letter)\n"
        "\n"
        "quorvale import      import mail from Internet -> Fidonet\n"
        "quorvale export      export mail from Fidonet -> Internet\n"
        "quorvale pack        pack mailinglist user files\n"
        "quorvale check       reads & checks all configuration files\n"
        "\n"
        "Commandline options:\n"
        "\n"
        "/pkt=<dir>           export *.pkt for gateway in directory\n"
        "/config=<filename>   use <filename> as configuration file\n"
        "/test                don't delete mail/files after processing\n"
        "/verbose             display from/to information for every mail\n"
        "/global              display global statistics rather than per file\n",
        stdout);
}

void PrintHelp() {
    PrintUsage();
    std::fputs(
        "/status              exit code 75 when something was left for the next run\n"
        "--help               show this text\n"
        "--version            show the program's version\n"
        "\n",
        stdout);
    std::printf(
        "Without /config= the configuration is quorvale.cfg beside the program,\n"
        "else %s.  See quorvale(1) and quorvale.cfg(5).\n",
        SystemConfigFile("quorvale", "quorvale.cfg").c_str());
}

}  // namespace qv
