// crashmail_harness.h - crashmail, a real Fidonet tosser, set up in a test's
// temporary folder to toss the packets the gateway writes: its settings
// file with the tosser's folders, one run of "crashmail TOSS" with its log,
// and the *.MSG messages it stores, read back in the order of their numbers.
// The tests skip when crashmail is not installed (make deps installs it).

#pragma once

#include <string>
#include <vector>

#include "ftn/packet_format.h"
#include "support/test_support.h"

namespace qvtest {

inline constexpr const char *kCrashmailPath = "/usr/bin/crashmail";

bool CrashmailInstalled();

// One message area of the tosser.  The tag "NETMAIL" is its netmail folder;
// every other area is echomail that the gateway's node may also receive.
struct CrashmailArea {
    std::string tag;
    std::string format;  // "MSG" or "JAM"
    std::string path;    // a folder (MSG) or a base path without suffix (JAM)
};

struct CrashmailSetup {
    std::string base;            // the tosser's own folder, ending in "/"
    std::string inbound;         // where the packets lie; empty: base + "inbound"
    std::string aka;             // the tosser's address, such as "2:292/100"
    std::string node;            // the gateway's address, which wrote the packets
    std::string packetPassword;  // of the gateway's packets; empty for none
    std::vector<CrashmailArea> areas;
    std::vector<std::string> extraLines;  // further settings, such as ROUTE lines
};

// Makes the tosser's folders (the areas' folders too) and writes
// base + "crashmail.prefs".
void WriteCrashmailPrefs(const CrashmailSetup &setup);

struct CrashmailRun {
    RunResult run;
    std::string log;  // crashmail's log file after the run
};

// Runs "crashmail SETTINGS <prefs> TOSS" in the tosser's folder.
CrashmailRun CrashmailToss(const CrashmailSetup &setup);

// Runs crashmail with the settings file and `command` ("SCAN", "TOSS"...).
CrashmailRun CrashmailCommand(const CrashmailSetup &setup, const std::vector<std::string> &command);

// Writes a stored message (*.msg) with `text` (CR-ended lines) to `path`.
void WriteStoredMsg(const std::string &path, const qv::StoredMessageHeader &header,
                    const std::string &text);

// One stored message: its header and its text up to the terminating NUL.
struct StoredMsg {
    qv::StoredMessageHeader header;
    std::string text;
};

// The *.msg files of a MSG folder in the order of their numbers.
std::vector<StoredMsg> ReadMsgFolder(const std::string &dir);

}  // namespace qvtest
