// inn_server.cpp - start, use and stop of a private INN.

#include "support/inn_server.h"

#include <pwd.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fetcher/socket.h"
#include "support/dovecot_server.h"
#include "support/scripted_server.h"
#include "support/test_support.h"

namespace qvtest {
namespace {

// Builds a throwaway INN installation in a temporary folder, runs innd on a loopback port and
// speaks NNTP to it so that tests can post and read back articles. The constructor makes the
// folder and calls Start, which writes the configuration and database files, indexes the history,
// forks innd and waits for its port; with a certificate it goes on to StartTlsReaders, which forks
// an nnrpd on the same configuration. Post, GroupRange and Articles open a fresh Client connection
// per call, so no session state is carried between them. The destructor stops both processes
// before it removes the folder.
constexpr const char *kInnBin = "/usr/lib/news/bin/";
constexpr const char *kSystemInnConf = "/etc/news/inn.conf";

// A line-based NNTP client for the harness itself.
class Client {
  public:
    bool Open(int port, const InnOptions &options) {
        sock_.ulTimeout = 20;
        // rfind(x, 0) tests for a prefix, so "20" takes both greetings, 200 (posting allowed) and
        // 201 (no posting).
        if (sock_.Create() < 0 || sock_.Connect("127.0.0.1", static_cast<uint16_t>(port)) != 0 ||
            Line().rfind("20", 0) != 0)
            return false;
        if (options.user.empty()) return true;
        // A server that wants a login answers USER with 381 (send the password) and PASS with 281
        // (accepted). A lost connection gives an empty answer, which fails either test.
        return Command("AUTHINFO USER " + options.user).rfind("381", 0) == 0 &&
               Command("AUTHINFO PASS " + options.password).rfind("281", 0) == 0;
    }
    std::string Line() {
        int n = sock_.RecvTeol();
        // A failed or ended read becomes an empty string, which matches no reply code. A real
        // blank line still holds its CR LF, so the two cannot be confused.
        return n > 0 ? std::string(sock_.szOutBuf, static_cast<size_t>(n)) : std::string();
    }
    std::string Command(const std::string &text) {
        std::string line = text + "\r\n";
        if (sock_.Send(line.data(), line.size()) <= 0) return "";
        return Line();
    }
    bool Send(const std::string &text) {
        return sock_.Send(text.data(), text.size()) == static_cast<int>(text.size());
    }
    // A dot-terminated text after a positive answer, unstuffed, LF ends.
    std::string Text() {
        std::string out;
        for (;;) {
            std::string l = Line();
            // The terminator must be tested before a dot is stripped: the stuffed line "..\r\n" is
            // not the end, loses one dot below and is stored as ".\n". An empty line here means
            // the read failed, and the text gathered so far is returned.
            if (l.empty() || l == ".\r\n") break;
            if (l[0] == '.') l.erase(0, 1);
            if (l.size() >= 2 && l.compare(l.size() - 2, 2, "\r\n") == 0) l.replace(l.size() - 2, 2, "\n");
            out += l;
        }
        return out;
    }

  private:
    qv::Socket sock_;
};

// inn.conf of the private server: the system's settings with every path
// moved into the folder.
std::string InnConf(const std::string &dir, int port, bool tls) {
    std::ifstream in(kSystemInnConf);
    std::stringstream out;
    // These keys take the place of the system's values. Zero lifts the limit for maxartsize and
    // localmaxartsize, and with artcutoff at zero an article is not turned away for an old date.
    std::vector<std::pair<std::string, std::string>> own = {
        {"pathdb", dir + "db"},
        {"pathetc", dir + "etc"},
        {"pathrun", dir + "run"},
        {"pathlog", dir + "log"},
        {"pathspool", dir + "spool"},
        {"patharticles", dir + "spool/articles"},
        {"pathoverview", dir + "spool/overview"},
        {"pathincoming", dir + "spool/incoming"},
        {"pathoutgoing", dir + "spool/outgoing"},
        {"patharchive", dir + "spool/archive"},
        {"pathtmp", dir + "tmp"},
        {"pathhttp", dir + "http"},
        {"pathfilter", dir + "etc/filter"},
        {"port", std::to_string(port)},
        {"bindaddress", "127.0.0.1"},
        {"domain", "example.test"},
        {"pathhost", "news.example.test"},
        {"nnrpdpostport", std::to_string(port)},
        {"nnrpdloadlimit", "0"},
        {"doinnwatch", "false"},
        {"pgpverify", "false"},
        {"maxartsize", "0"},
        {"localmaxartsize", "0"},
        {"status", "0"},
        {"timer", "0"},
        {"logstatus", "false"},
        {"mta", "\"/bin/true %s\""},
        {"artcutoff", "0"},
    };
    std::vector<std::pair<std::string, std::string>> tlsKeys;
    if (tls) {
        tlsKeys = {{"tlscertfile", dir + "etc/tls.pem"},
                   {"tlskeyfile", dir + "etc/tls.key"}};
        // Joining the list here puts the TLS keys through the same drop and append steps as the
        // rest. Without TLS, such lines in the system file pass through unchanged.
        own.insert(own.end(), tlsKeys.begin(), tlsKeys.end());
    }
    std::string line;
    while (std::getline(in, line)) {
        bool replaced = false;
        // The colon belongs to the match: "port:" drops the line "port: 119" but not a longer key
        // that merely starts with "port". Dropped keys are written once after the loop, so none of
        // them appears twice.
        for (const auto &[key, value] : own)
            if (line.rfind(key + ":", 0) == 0) replaced = true;
        if (!replaced) out << line << "\n";
    }
    for (const auto &[key, value] : own) out << key << ": " << value << "\n";
    return out.str();
}

bool RunQuiet(const std::vector<std::string> &args, const std::string &cwd,
              const std::string &innconf, std::string &output) {
    // INNCONF points the INN program at the private inn.conf instead of the system's. The output
    // is filled in on success and on failure, so a caller can quote it in an error.
    RunResult r = RunProgram(args[0], {args.begin() + 1, args.end()}, cwd,
                             {"INNCONF=" + innconf}, "", 60);
    output = r.out + r.err;
    return r.exitCode == 0;
}

void StopProcess(pid_t pid) {
    // A pid of -1 means the process was never started; passed to kill it would signal every
    // process the user may reach.
    if (pid > 0) {
        // innd may take its time over a shutdown; the test's server is
        // stopped hard after a short wait.
        kill(pid, SIGTERM);
        int status = 0;
        bool gone = false;
        // 40 tries of 25 ms give the process about one second. waitpid returns 0 while it still
        // runs and the pid once it has been reaped, after which the pid must not be used again.
        for (int i = 0; i < 40 && !gone; ++i) {
            gone = waitpid(pid, &status, WNOHANG) == pid;
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (!gone) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends soon and leaves no zombie
            // behind.
            waitpid(pid, &status, 0);
        }
    }
}

}  // namespace

// Needs LF line ends, as Articles returns them; with CR LF the blank line would not be found. "A:
// b\n\nhi\n" has its blank line at 4, so the body starts at 6 and is "hi\n". Without a blank line
// the body is empty.
std::string BodyOf(const std::string &article) {
    size_t at = article.find("\n\n");
    return at == std::string::npos ? std::string() : article.substr(at + 2);
}

InnServer::InnServer(const std::vector<std::string> &groups, const InnOptions &options)
    : options_(options) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvinn.XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer.
    if (mkdtemp(tmpl.data()) == nullptr) {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = tmpl + "/";
    // Some failures, such as a failed fork, return false without a text. The general one keeps
    // Error() from being empty, which would mean that the server is running.
    if (!Start(groups) && error_.empty()) error_ = "innd did not start";
}

bool InnServer::Start(const std::vector<std::string> &groups) {
    if (access((std::string(kInnBin) + "innd").c_str(), X_OK) != 0 ||
        access(kSystemInnConf, R_OK) != 0) {
        error_ = "INN is not installed (Debian package inn2; run make deps)";
        return false;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char *sub : {"etc", "db", "run", "log", "tmp", "http", "spool/articles",
                            "spool/overview", "spool/incoming", "spool/outgoing", "spool/archive"})
        fs::create_directories(dir_ + sub, ec);
    // The system's files go in first; the private ones written below then replace their copies.
    // The other way round, overwrite_existing would bring the system's inn.conf back.
    fs::copy("/etc/news", dir_ + "etc", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    port_ = FreeLoopbackPort();
    std::string innconf = dir_ + "etc/inn.conf";
    const bool tls = !options_.certFile.empty();
    WriteFile(innconf, InnConf(dir_, port_, tls));
    if (tls) {
        WriteFile(dir_ + "etc/tls.pem", ReadFile(options_.certFile));
        WriteFile(dir_ + "etc/tls.key", ReadFile(options_.keyFile));
        // Only the owner may read the key; under root the chown below makes that owner "news", the
        // user the servers run as.
        chmod((dir_ + "etc/tls.key").c_str(), 0600);
    }
    if (options_.user.empty()) {
        // Every loopback client is a reader; no peer feeds this server.
        WriteFile(dir_ + "etc/readers.conf",
                  "auth \"local\" {\n  hosts: \"127.0.0.1, ::1, localhost\"\n  default: \"<local>\"\n}\n"
                  "access \"local\" {\n  users: \"<local>\"\n  newsgroups: \"*\"\n  access: RPA\n}\n");
    } else {
        // Readers log in; ckpasswd checks them against a password file.
        RunResult hash = RunProgram("/usr/bin/openssl", {"passwd", "-6", options_.password});
        // openssl prints the hash with a line end, which must go because the password file holds
        // "user:hash" on one line.
        std::string crypted = hash.out.substr(0, hash.out.find('\n'));
        if (hash.exitCode != 0 || crypted.empty()) {
            error_ = "openssl passwd failed: " + hash.err;
            return false;
        }
        WriteFile(dir_ + "etc/passwd", options_.user + ":" + crypted + "\n");
        WriteFile(dir_ + "etc/readers.conf",
                  "auth \"local\" {\n  hosts: \"127.0.0.1, ::1, localhost\"\n  auth: \"ckpasswd -f " +
                      dir_ + "etc/passwd\"\n}\n"
                      "access \"local\" {\n  users: \"" +
                      options_.user + "\"\n  newsgroups: \"*\"\n  access: RPA\n}\n");
    }
    WriteFile(dir_ + "etc/incoming.conf", "");
    WriteFile(dir_ + "etc/newsfeeds", "ME:*::\n");
    // Each line holds name, highest number, lowest number and flag; highest 0 with lowest 1
    // describes an empty group. innd needs control and junk to exist, so they are added whatever
    // the test asks for.
    std::string active =
        "control 0000000000 0000000001 n\ncontrol.cancel 0000000000 0000000001 n\n"
        "junk 0000000000 0000000001 n\n";
    std::string times;
    for (const std::string &g : groups) {
        // "test.a" has no blank and gets the flag "y"; "test.b n" is split into the name "test.b"
        // and the flag "n".
        size_t blank = g.find(' ');
        std::string name = g.substr(0, blank);
        std::string flag = blank == std::string::npos ? "y" : g.substr(blank + 1);
        active += name + " 0000000000 0000000001 " + flag + "\n";
        times += name + " " + std::to_string(kGroupsCreated) + " tester\n";
    }
    WriteFile(dir_ + "db/active", active);
    WriteFile(dir_ + "db/active.times", times);
    WriteFile(dir_ + "db/newsgroups", "");
    WriteFile(dir_ + "db/history", "");
    // Has to follow the file writing above, since files made by root would otherwise stay root's
    // and be closed to innd once it runs as "news".
    if (getuid() == 0) {
        const passwd *pw = getpwnam("news");
        if (pw == nullptr) {
            error_ = "no user news";
            return false;
        }
        chmod(dir_.c_str(), 0755);
        for (const auto &e : fs::recursive_directory_iterator(dir_, ec))
            if (chown(e.path().c_str(), pw->pw_uid, pw->pw_gid) != 0) error_ = "chown failed";
        // The recursive walk yields what is in the folder but not the folder itself.
        if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) error_ = "chown failed";
        if (!error_.empty()) return false;
    }
    // makedbz gives up root for the user news, like innd.
    std::string output;
    // Builds the index files for the empty history text. The name "history" is relative, so the
    // run has to take place in db.
    if (!RunQuiet({std::string(kInnBin) + "makedbz", "-i", "-o", "-f", "history"}, dir_ + "db",
                  innconf, output)) {
        error_ = "makedbz failed: " + output;
        return false;
    }
    // The first chown ran before the index files existed, so db is gone through once more.
    if (getuid() == 0) {
        const passwd *pw = getpwnam("news");
        for (const auto &e : fs::directory_iterator(dir_ + "db", ec))
            if (pw == nullptr || chown(e.path().c_str(), pw->pw_uid, pw->pw_gid) != 0)
                error_ = "chown failed";
        if (!error_.empty()) return false;
    }
    pid_ = fork();
    if (pid_ < 0) return false;
    // The child changes its own environment and folder only. It leaves with _exit, because a
    // normal exit would run the test program's exit handlers and flush its copied buffers a second
    // time.
    if (pid_ == 0) {
        setenv("INNCONF", innconf.c_str(), 1);
        if (chdir(dir_.c_str()) != 0) _exit(127);
        freopen("/dev/null", "r", stdin);
        // stdout truncates the file and stderr then appends to it, so both streams share one log,
        // which the parent quotes when the port does not open.
        freopen((dir_ + "innd.out").c_str(), "w", stdout);
        freopen((dir_ + "innd.out").c_str(), "a", stderr);
        std::string innd = std::string(kInnBin) + "innd";
        // With -d and -f innd stays in the foreground, so pid_ remains the server's own pid and
        // the destructor can signal and reap it.
        execl(innd.c_str(), innd.c_str(), "-d", "-f", static_cast<char *>(nullptr));
        _exit(127);
    }
    // Only the port is watched, so an innd that exits at once is reported when the 15 seconds are
    // over.
    if (!WaitForPort(port_, 15000)) {
        error_ = "innd did not listen on port " + std::to_string(port_) + ": " +
                 ReadFile(dir_ + "innd.out");
        return false;
    }
    // The TLS reader server is started only after innd accepts connections.
    return !tls || StartTlsReaders(innconf);
}

// A stand-alone nnrpd that speaks TLS from the first byte.
bool InnServer::StartTlsReaders(const std::string &innconf) {
    tlsPort_ = FreeLoopbackPort();
    tlsPid_ = fork();
    if (tlsPid_ < 0) return false;
    if (tlsPid_ == 0) {
        setenv("INNCONF", innconf.c_str(), 1);
        if (chdir(dir_.c_str()) != 0) _exit(127);
        freopen("/dev/null", "r", stdin);
        freopen((dir_ + "nnrpd.out").c_str(), "w", stdout);
        freopen((dir_ + "nnrpd.out").c_str(), "a", stderr);
        std::string nnrpd = std::string(kInnBin) + "nnrpd";
        std::string port = std::to_string(tlsPort_);
        // -D makes nnrpd listen by itself, -S starts TLS at once, and -f keeps it in the
        // foreground so that tlsPid_ stays valid for the destructor.
        execl(nnrpd.c_str(), nnrpd.c_str(), "-D", "-f", "-S", "-b", "127.0.0.1", "-p",
              port.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    if (!WaitForPort(tlsPort_, 15000)) {
        error_ = "nnrpd did not listen on port " + std::to_string(tlsPort_) + ": " +
                 ReadFile(dir_ + "nnrpd.out");
        return false;
    }
    return true;
}

InnServer::~InnServer() {
    // Both processes must be gone before the folder is removed, since they work and log inside it.
    // The readers go first, then innd.
    for (pid_t pid : {tlsPid_, pid_}) StopProcess(pid);
    if (!dir_.empty()) {
        std::error_code ec;
        // The error_code form reports a failure without throwing, which a destructor must not do.
        std::filesystem::remove_all(dir_, ec);
    }
}

// Stops at the first refusal; articles accepted before it stay on the server. Each text must end
// in a line feed, or the closing dot would be glued to its last line and not end the article.
bool InnServer::Post(const std::vector<std::string> &articles) {
    Client c;
    if (!c.Open(port_, options_)) return false;
    for (const std::string &a : articles) {
        if (c.Command("POST").rfind("340", 0) != 0) return false;
        if (!c.Send(WireText(a) + ".\r\n") || c.Line().rfind("240", 0) != 0) return false;
    }
    c.Command("QUIT");
    return true;
}

std::string InnServer::GroupRange(const std::string &group) {
    Client c;
    if (!c.Open(port_, options_)) return "";
    std::string answer = c.Command("GROUP " + group);
    c.Command("QUIT");
    if (answer.rfind("211 ", 0) != 0) return "";
    // Skips the four characters "211 ": from "211 3 1 3 test.a" the numbers read are 3, 1 and 3,
    // returned as "3 1 3".
    std::istringstream in(answer.substr(4));
    long count = 0, first = 0, last = 0;
    in >> count >> first >> last;
    return std::to_string(count) + " " + std::to_string(first) + " " + std::to_string(last);
}

std::vector<std::string> InnServer::Articles(const std::string &group, long from) {
    std::vector<std::string> out;
    Client c;
    if (!c.Open(port_, options_)) return out;
    std::string answer = c.Command("GROUP " + group);
    if (answer.rfind("211 ", 0) == 0) {
        std::istringstream in(answer.substr(4));
        long count = 0, first = 0, last = 0;
        in >> count >> first >> last;
        // Starts at the later of `first` and `from`: with a range of 1 to 5 and `from` 4, articles
        // 4 and 5 are fetched. Numbers without an article are passed over, and an empty group is
        // not walked at all.
        for (long n = first > from ? first : from; count > 0 && n <= last; ++n) {
            if (c.Command("ARTICLE " + std::to_string(n)).rfind("220", 0) == 0)
                out.push_back(c.Text());
        }
    }
    c.Command("QUIT");
    return out;
}

}  // namespace qvtest
