// crashmail_harness.cpp - crashmail settings, toss run and *.MSG reading
// for the tests.

#include "support/crashmail_harness.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace qvtest {

namespace {

// Does no escaping, so the text itself must hold no quotation mark.
std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

}  // namespace

bool CrashmailInstalled() {
    struct stat st;
    return ::stat(kCrashmailPath, &st) == 0;
}

void WriteCrashmailPrefs(const CrashmailSetup &setup) {
    namespace fs = std::filesystem;
    // Paths are joined to the base by plain concatenation, which is why it must end in "/".
    const std::string &b = setup.base;
    std::string inbound = setup.inbound.empty() ? b + "inbound" : setup.inbound;
    // Folders that already exist are accepted, so a test may write the settings again for the same
    // base.
    for (const char *sub : {"outbound", "temp", "packets"}) fs::create_directories(b + sub);
    fs::create_directories(inbound);
    std::string prefs = "SYSOP \"Sysop\"\nLOGFILE " + Quoted(b + "crashmail.log") +
                        "\nLOGLEVEL 6\nDUPEFILE " + Quoted(b + "dupes") +
                        " 200\nDUPEMODE BAD\nLOOPMODE IGNORE\nDEFAULTZONE 2\n"
                        "INBOUND " +
                        Quoted(inbound) + "\nOUTBOUND " + Quoted(b + "outbound") + "\nTEMPDIR " +
                        Quoted(b + "temp") + "\nCREATEPKTDIR " + Quoted(b + "temp") +
                        "\nPACKETDIR " + Quoted(b + "packets") + "\nSTATSFILE " +
                        Quoted(b + "stats") + "\nAKA " + setup.aka + "\nDOMAIN \"FidoNet\"\nNODE " +
                        setup.node + " \"\" " + Quoted(setup.packetPassword) + "\n";
    for (const CrashmailArea &area : setup.areas) {
        bool jam = area.format == "JAM";
        // A JAM path is the base name of several files, so only its parent is made: "/t/jam/test"
        // makes "/t/jam". A MSG path is itself the folder.
        fs::create_directories(jam ? fs::path(area.path).parent_path() : fs::path(area.path));
        bool netmail = area.tag == "NETMAIL";
        prefs += (netmail ? "NETMAIL " : "AREA ") + Quoted(area.tag) + " " + setup.aka + " " +
                 area.format + " " + Quoted(area.path) + "\n";
        // The EXPORT line names no area, so it has to follow directly on the line of the area it
        // belongs to. Netmail and the tag "BAD" get none.
        if (!netmail && area.tag != "BAD") prefs += "EXPORT " + setup.node + "\n";
    }
    // Taken over verbatim, so the caller does the quoting in these lines.
    for (const std::string &line : setup.extraLines) prefs += line + "\n";
    WriteFile(b + "crashmail.prefs", prefs);
}

CrashmailRun CrashmailToss(const CrashmailSetup &setup) { return CrashmailCommand(setup, {"TOSS"}); }

void WriteStoredMsg(const std::string &path, const qv::StoredMessageHeader &header,
                    const std::string &text) {
    // The NUL is built with an explicit count because the literal "\0" would convert to an empty
    // string. ReadMsgFolder ends the text at this byte.
    WriteFile(path, qv::EncodeStoredMessageHeader(header) + text + std::string(1, '\0'));
}

CrashmailRun CrashmailCommand(const CrashmailSetup &setup, const std::vector<std::string> &command) {
    CrashmailRun result;
    // WriteCrashmailPrefs must have run for the same base, since this file is only named here and
    // not made.
    std::vector<std::string> args = {"SETTINGS", setup.base + "crashmail.prefs"};
    args.insert(args.end(), command.begin(), command.end());
    result.run = RunProgram(kCrashmailPath, args, setup.base, {}, "", 60);
    // Without a log file the log stays empty and only the run's result tells what happened.
    if (FileExists(setup.base + "crashmail.log"))
        result.log = ReadFile(setup.base + "crashmail.log");
    return result;
}

std::vector<StoredMsg> ReadMsgFolder(const std::string &dir) {
    // Keyed by number because a directory is listed in no fixed order, and sorting names as text
    // would put "10.msg" before "2.msg".
    std::map<long, StoredMsg> byNumber;
    std::error_code ec;
    // With the error code given, a missing folder yields no entries and so an empty result instead
    // of an exception.
    for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        std::string suffix = name.size() > 4 ? name.substr(name.size() - 4) : "";
        if (suffix != ".msg" && suffix != ".MSG") continue;
        std::string bytes = ReadFile(e.path().string());
        StoredMsg m;
        // A file whose header can't be decoded is left out without a message, so a test should
        // check how many came back.
        if (!qv::DecodeStoredMessageHeader(bytes.data(), bytes.size(), m.header)) continue;
        if (bytes.size() > qv::kStoredMessageHeaderSize)
            m.text = bytes.substr(qv::kStoredMessageHeaderSize);
        // With no NUL in the text, find gives npos and the whole rest is kept.
        m.text = m.text.substr(0, m.text.find('\0'));
        // strtol stops at the dot, so "12.msg" becomes 12. Names that give the same number replace
        // one another.
        byNumber[std::strtol(name.c_str(), nullptr, 10)] = m;
    }
    std::vector<StoredMsg> out;
    for (auto &[n, m] : byNumber) out.push_back(m);
    return out;
}

}  // namespace qvtest
