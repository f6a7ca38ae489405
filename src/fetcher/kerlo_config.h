// kerlo_config.h - KerloConfig: every setting of the fetcher, named after its
// configuration keyword or command line option, with its value before the
// command line and the configuration file are read; and readconfigfile,
// which fills it from "kerlo.cfg" and its include files.

#pragma once

#include <string>
#include <vector>

#include "fetcher/tls_settings.h"

namespace qv {

// Index pairs of KerloConfig::transfer.
enum MAILTYPES { EMAIL = 0, NEWS = 1 };
enum TRANSFERTYPES { NONE = 0, FETCH = 1, POST = 2, BOTH = 3 };

// Default ports of the servers; a host setting may name another port.
inline constexpr unsigned kPop3Port = 110;
inline constexpr unsigned kSmtpPort = 25;
inline constexpr unsigned kNntpPort = 119;
// Default ports of the same servers with implicit TLS (mode Yes).
inline constexpr unsigned kPop3TlsPort = 995;
inline constexpr unsigned kSmtpTlsPort = 465;
inline constexpr unsigned kNntpTlsPort = 563;

// How a login is made where the server offers several ways: the protocol's
// own (POP3 USER/PASS or APOP, SMTP AUTH PLAIN or LOGIN), or an OAuth2
// token (AUTH XOAUTH2).
enum class AuthMech { Password, XOAuth2 };

struct KerloConfig {
    std::string configfile = "kerlo.cfg";
    std::string soupdir;  // ends in a separator once set
    std::string newsgroupsfile = "newsrc";
    std::string logfile;  // empty: no log
    std::string hostname;
    std::string popuser;
    std::string poppass;  // never shown, never logged
    std::string pophost;  // "host", "host:port" or "[IPv6-address]:port"
    std::string smtphost;
    std::string nntphost;
    // TLS of each server, and how certificates are checked.
    TlsMode poptls = TlsMode::No;
    TlsMode smtptls = TlsMode::No;
    TlsMode nntptls = TlsMode::No;
    TlsSettings tls;
    // Logins beyond POPUSER/POPPASS; passwords are never shown or logged.
    bool popapop = false;
    AuthMech popauthmech = AuthMech::Password;
    std::string smtpuser;
    std::string smtppass;
    AuthMech smtpauthmech = AuthMech::Password;
    bool smtpauthplain = false;  // a login without TLS is allowed
    std::string nntpuser;
    std::string nntppass;
    // Commands whose first output line is the password (or OAuth2 token);
    // each replaces the password keyword of its server.
    std::string poppasscmd;
    std::string smtppasscmd;
    std::string nntppasscmd;
    // Refused mail and articles come back to their author as a notice.
    bool bounces = false;
    std::vector<std::string> fetchonlyaddr;
    int transfer[2][4] = {};
    int verbose = 0;
    int testmode = 0;
    int exitstatus = 0;  // "/status": exit code 75 when something was left over
    int configgiven = 0;  // "/config=" named the file: no search
    // The /list option.
    int listnews = 0;
    std::string listfilename;
    unsigned listyear = 0, listmonth = 0, listday = 0;
    unsigned listhour = 0, listmin = 0, listsec = 0;
    // Directory of the program file, ending in a separator (or empty).
    std::string programdir;
};

// The names of every keyword readconfigfile accepts, in upper case.
std::vector<std::string> kerlokeywords();

// Reads the configuration file `name` (a name without separator is taken
// from cfg.programdir) into `cfg`.  Prints "Error: can't read <path>" to
// standard error and returns false when the file cannot be opened; warnings
// about single lines go to standard error and never stop the reading.
bool readconfigfile(KerloConfig &cfg, const std::string &name);

}  // namespace qv
