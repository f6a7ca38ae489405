// quorvale_node.h - a small node in a temporary folder for the program
// tests of quorvale: its directories and a valid configuration to which a
// test adds or from which it removes lines.

#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace qvtest {

struct QuorvaleNode {
    TempDir tmp;
    std::vector<std::string> lines;

    QuorvaleNode() {
        for (const char *dir : {"in", "out", "net", "soup", "temp"})
            mkdir((tmp / dir).c_str(), 0755);
        lines = {
            "FidoAddr 2:292/854",         "AddrMap 2:292/854.1 joe@example.com Joe Sample",
            "MailerType Binkley",         "InboundDir " + tmp / "in",
            "OutboundDir " + tmp / "out", "NetmailDir " + tmp / "net",
            "SoupDir " + tmp / "soup",    "TempDir " + tmp / "temp",
        };
    }
    std::string ConfigPath() const { return tmp / "q.cfg"; }
    // Drops the lines that begin with `keyword` followed by a blank.
    void Remove(const std::string &keyword) {
        std::erase_if(lines, [&](const std::string &l) { return l.rfind(keyword + " ", 0) == 0; });
    }
    void Write() const {
        std::string text;
        for (const auto &l : lines) text += l + "\n";
        WriteFile(ConfigPath(), text);
    }
    // Runs quorvale with `args` (the configuration option added), TEMP and
    // TZ removed from the environment unless `env` sets them.
    RunResult Run(std::vector<std::string> args, std::vector<std::string> env = {}) const {
        Write();
        args.push_back("/config=" + ConfigPath());
        env.insert(env.begin(), {"TEMP", "TZ"});
        return RunProgram(QuorvalePath(), args, tmp.path(), env);
    }
};

// What quorvale prints on standard output before anything else.
inline std::string Banner() { return "Quorvale-Linux v1.05 - Internet/Fidonet gateway\n\n"; }

}  // namespace qvtest
