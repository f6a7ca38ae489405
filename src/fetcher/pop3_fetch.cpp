// pop3_fetch.cpp - fetchemail: the mail waiting on the POP3 server into one
// new length-prefixed ("b") message file of the packet, listed in AREAS as
// "Email", each stored message deleted on the server (not in test mode).
//
// No message is ever lost: a message is marked for deletion (DELE) only
// after its record is complete in the message file, and the QUIT that makes
// the server carry out the deletions is sent only after the message file and
// AREAS are on the disk.  After a failure the message file is cut back to
// its last complete record and listed (when it holds one) before QUIT; when
// that cannot be done, the connection is dropped without QUIT, which leaves
// every message on the server.
//
// Console and log: "Fetching email from %s...", the message count, "* Message
// from %s" per message, the average rate; on failure the reason and
// "(skipping email fetch)".  Progress ("\r%d%%" and rates) is screen only.
// The POP3 password (or token) is never shown or logged.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/limits.h"
#include "fetcher/fetcher_limits.h"
#include "common/soup_index.h"
#include "common/text.h"
#include "common/durable.h"
#include "common/printable_text.h"
#include "common/soup_create.h"
#include "common/soup_message.h"
#include "common/unique_fd.h"
#include "fetcher/dialogue.h"
#include "fetcher/dot_text.h"
#include "fetcher/password_command.h"
#include "fetcher/progress.h"
#include "fetcher/pop3.h"
#include "fetcher/transfers.h"

namespace qv {
namespace {

struct msginfo {
    int32_t msgnum;
    int64_t msgsize;  // wider than a record may be: too large a message is seen
};

struct PopSession {
    KerloRun &run;
    Socket sock;
    // The message file in work.
    UniqueFile msgfile;
    std::string msgpath;
    long fileNumber = -1;
    long lastGood = 0;  // end of the last complete record
    long records = 0;
    bool deleteSent = false;  // a DELE went out: QUIT would delete something
    Progress progress;
    std::string password;  // wiped once the login is done

    explicit PopSession(KerloRun &r) : run(r) {}
    ~PopSession() { wipesecret(password); }
    KerloLog &log() { return run.log; }
};

// Up to two numbers in the form "%ld %ld"; how many were read.  Numbers that
// do not fit 64 bits count as not read.
int ReadTwoNumbers(const char *text, long long &a, long long &b) {
    long long *out[2] = {&a, &b};
    int count = 0;
    for (long long *dest : out) {
        char *end = nullptr;
        errno = 0;
        long long v = std::strtoll(text, &end, 10);
        if (end == text || errno == ERANGE) break;
        *dest = v;
        ++count;
        text = end;
    }
    return count;
}

bool IsEndLine(const char *line, int n) { return n == 3 && std::memcmp(line, ".\r\n", 3) == 0; }

bool Command(PopSession &s, const char *text) {
    return sendcommand(s.sock, s.log(), "%s", text) && getpopanswer(s.sock, s.log()) == POP_OK;
}

// Prints "* Message from" for a From header line (LF-ended, dot removed).
// Returns the text after "From:" and its blanks, cut at the line feed; it
// stays in the line buffer, so a message costs no allocation.
std::string_view ShowFrom(PopSession &s, char *line, size_t len) {
    size_t end = 5;
    while (end < len && line[end] != '\n') ++end;
    size_t start = 5;
    while (start < end && (line[start] == ' ' || line[start] == '\t')) ++start;
    line[end] = 0;
    std::fputs("\r", stdout);
    logprintf(s.log(), "* Message from %s\n", PrintableText(line + start).c_str());
    char percent[16];
    std::snprintf(percent, sizeof percent, "%d%%", s.progress.Percent());
    std::fputs(percent, stdout);
    flushconsole();
    return std::string_view(line + start, end - start);
}

// Reports a message file or AREAS that could not be written, with the
// system's reason ("No space left on device").
void WriteFailed(PopSession &s, int err, const std::string &path) {
    logprintf(s.log(), "Cannot write to %s: %s\n", path.c_str(), std::strerror(err));
}
void WriteFailed(PopSession &s, int err) { WriteFailed(s, err, s.msgpath); }

enum ListResult { kListed, kNotListed, kListedNotSynced };

// Lists the message file in AREAS and makes both durable.
ListResult ListMessageFile(PopSession &s) {
    std::string areas = s.run.config.soupdir + "AREAS";
    if (!AppendSoupIndexLine(areas,
                             FormatAreasMailLine(static_cast<unsigned long>(s.fileNumber)))) {
        logprintf(s.log(), "Cannot append to %s: %s\n", areas.c_str(), std::strerror(errno));
        return kNotListed;
    }
    if (!SyncToDisk(areas) || !SyncToDisk(s.run.config.soupdir)) {
        WriteFailed(s, errno, areas);
        return kListedNotSynced;
    }
    return kListed;
}

// Finishes the message file: cut back to its last complete record, synced,
// closed.  False when the data could not be made durable.
bool SecureMessageFile(PopSession &s) {
    FILE *f = s.msgfile.get();
    int err = 0;
    auto step = [&err](bool done) {
        if (!done && err == 0) err = errno;
    };
    step(std::fflush(f) == 0);
    step(::ftruncate(fileno(f), s.lastGood) == 0);
    step(SyncDescriptor(fileno(f)));
    step(s.msgfile.Close());
    if (err != 0) WriteFailed(s, err);
    return err == 0;
}

// After a failure: keeps every stored message reachable.  True when QUIT may
// be sent (nothing was marked for deletion, or every complete record is
// durable and listed).
bool SecureAfterFailure(PopSession &s) {
    if (!s.msgfile) return true;
    ListResult listed = kNotListed;
    if (SecureMessageFile(s) && s.records > 0) listed = ListMessageFile(s);
    // A file that is not listed is never imported; its messages stay on the
    // server as long as no QUIT commits their deletion.
    if (listed == kNotListed) std::remove(s.msgpath.c_str());
    return listed == kListed || !s.deleteSent;
}

// The failure path: socket closed, the transfer skipped.
int FailurePath(PopSession &s) {
    if (s.sock.iSock >= 0) s.sock.Close();
    logprintf(s.log(), "(skipping email fetch)\n");
    return 0;
}

// The closing path after any failure once the greeting was accepted.
int ClosingPath(PopSession &s) {
    if (SecureAfterFailure(s)) {
        sendquit(s.sock, s.log(), [&s] { getpopanswer(s.sock, s.log()); });
    } else {
        // Without QUIT the server carries out no deletion: the messages stay
        // there and are fetched again by the next run.
        logprintf(s.log(), "Messages marked for deletion stay on the POP3 server\n");
    }
    return FailurePath(s);
}

// TOP of one message for the fetch-only list: true when its sender is on
// the list.  `failed` is set when the dialogue broke.
bool SenderAllowed(PopSession &s, const msginfo &m, size_t i, size_t count, bool &failed) {
    std::printf("Examining headers of message %zu of %zu...\n", i + 1, count);
    flushconsole();
    if (!sendcommand(s.sock, s.log(), "TOP %ld 0\r\n", static_cast<long>(m.msgnum)) ||
        getpopanswer(s.sock, s.log()) != POP_OK) {
        failed = true;
        return false;
    }
    std::string fromemail = "unknown";
    bool lineStart = true;
    for (;;) {
        int n = s.sock.RecvTeol();
        if (n <= 0) {
            logprintf(s.log(), "Unable to fetch headers\n");
            failed = true;
            return false;
        }
        char *line = s.sock.szOutBuf;
        bool wasStart = lineStart;
        lineStart = s.sock.iEol != 0;
        if (!wasStart) continue;
        if (IsEndLine(line, n)) break;
        if (line[0] == '.') {
            ++line;
            --n;
        }
        if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
            line[n - 2] = '\n';
            line[--n] = 0;
        }
        if (StartsWithNoCase(std::string_view(line, static_cast<size_t>(n)), "From:")) {
            fromemail = processemail(ShowFrom(s, line, static_cast<size_t>(n)), kMaxFromEmail);
        }
    }
    for (const std::string &allowed : s.run.config.fetchonlyaddr)
        if (EqualsNoCase(fromemail, allowed)) return true;
    logprintf(s.log(), "%s is not on fetch-only list --- skipping\n", fromemail.c_str());
    return false;
}

enum FetchResult { kStored, kRefused, kBroken };

// RETR of one message into the message file.  kStored when its record is
// complete; kRefused when it is too large for a record (it stays on the
// server); kBroken when the dialogue or the file failed: the record is
// then incomplete and is cut off later.
FetchResult FetchMessage(PopSession &s, const msginfo &m, size_t i, size_t count) {
    if (m.msgsize > kMaxSoupMessageLength) {
        logprintf(s.log(), "! Message %zu of %zu is too large (%lld bytes) - left on the server\n",
                  i + 1, count, static_cast<long long>(m.msgsize));
        s.run.leftovers.Note();
        return kRefused;
    }
    std::printf("Fetching message %zu of %zu (%ld bytes)...\n", i + 1, count,
                static_cast<long>(m.msgsize));
    flushconsole();
    if (!sendcommand(s.sock, s.log(), "RETR %ld\r\n", static_cast<long>(m.msgnum)) ||
        getpopanswer(s.sock, s.log()) != POP_OK)
        return kBroken;

    FILE *f = s.msgfile.get();
    if (std::fseek(f, s.lastGood, SEEK_SET) != 0) {
        WriteFailed(s, errno);
        return kBroken;
    }
    DotTextOptions options;
    options.announced = m.msgsize;
    options.flushEach = true;
    // Without a fetch-only list the sender is shown as the message arrives.
    if (s.run.config.fetchonlyaddr.empty()) {
        options.onHeaderLine = [&s](char *line, size_t n) {
            if (StartsWithNoCase(std::string_view(line, n), "From:")) ShowFrom(s, line, n);
        };
    }
    int64_t stored = 0;
    DotTextResult result = receivedottext(s.sock, s.log(), f, s.progress, options, stored);
    s.progress.Clear();
    switch (result) {
        case DotTextResult::Stored:
            s.lastGood += static_cast<long>(kSoupLengthSize + stored);
            ++s.records;
            return kStored;
        case DotTextResult::TooLarge:
            logprintf(s.log(),
                      "! Message %zu of %zu is larger than a message file record - left on the "
                      "server\n",
                      i + 1, count);
            return kRefused;
        case DotTextResult::WriteFailed:
            WriteFailed(s, errno);
            break;
        case DotTextResult::Broken:
            break;
    }
    return kBroken;
}

bool ReadMessageList(PopSession &s, long count, std::vector<msginfo> &msglist) {
    try {
        msglist.reserve(static_cast<size_t>(count < 65536 ? count : 65536));
    } catch (const std::bad_alloc &) {
        logprintf(s.log(), "Out of memory reading message list\n");
        return false;
    }
    if (!Command(s, "LIST\r\n")) return false;
    for (long i = 0; i <= count; ++i) {
        int n = s.sock.RecvTeol();
        if (n <= 0) {
            logprintf(s.log(), "Unable to retrieve list of messages\n");
            return false;
        }
        const char *line = s.sock.szOutBuf;
        if (i == count || IsEndLine(line, n)) {
            // The list ends exactly after `count` entries; a list that ends
            // early is not waited for.
            if (i == count && IsEndLine(line, n)) return true;
            logprintf(s.log(), "List of messages not properly terminated\n");
            return false;
        }
        long long num = i + 1, size = 0;
        ReadTwoNumbers(line, num, size);
        if (num < INT32_MIN || num > INT32_MAX) num = i + 1;
        try {
            msglist.push_back({static_cast<int32_t>(num), size});
        } catch (const std::bad_alloc &) {
            logprintf(s.log(), "Out of memory reading message list\n");
            return false;
        }
    }
    return true;
}

bool OpenMessageFile(PopSession &s) {
    UniqueFd fd;
    s.fileNumber = CreateNumberedFile(s.run.config.soupdir, "MSG", s.msgpath, fd);
    if (s.fileNumber >= 0) s.msgfile.reset(::fdopen(fd.get(), "wb"));
    if (!s.msgfile) {
        int err = errno;
        if (s.fileNumber < 0) s.msgpath = s.run.config.soupdir + "*.MSG";
        WriteFailed(s, err);
        return false;
    }
    fd.release();
    std::setvbuf(s.msgfile.get(), nullptr, _IOFBF, kFetchFileBuffer);
    s.lastGood = 0;
    s.records = 0;
    s.progress.StartAverage();
    return true;
}

// Step of the message loop; false when the dialogue or the file failed.
bool FetchAll(PopSession &s, const std::vector<msginfo> &msglist) {
    const size_t count = msglist.size();
    for (size_t i = 0; i < count; ++i) {
        const msginfo &m = msglist[i];
        // Size 0 (and a negative size, which no server means) is passed over:
        // the message stays on the server.
        if (m.msgsize <= 0) continue;
        if (!s.run.config.fetchonlyaddr.empty()) {
            bool failed = false;
            if (!SenderAllowed(s, m, i, count, failed)) {
                if (failed) return false;
                continue;
            }
        }
        FetchResult fetched = FetchMessage(s, m, i, count);
        if (fetched == kBroken) return false;
        if (fetched == kRefused || s.run.config.testmode) continue;
        if (s.run.config.verbose) logprintf(s.log(), "+ Deleting message from POP3 server...\n");
        if (!sendcommand(s.sock, s.log(), "DELE %ld\r\n", static_cast<long>(m.msgnum)))
            return false;
        s.deleteSent = true;
        if (getpopanswer(s.sock, s.log()) != POP_OK) return false;
    }
    return true;
}

// Sign-off after a complete fetch.
int SignOff(PopSession &s) {
    if (s.run.config.verbose) logprintf(s.log(), "+ Signing off...\n");
    if (!sendcommand(s.sock, s.log(), "QUIT\r\n")) return ClosingPath(s);
    if (getpopanswer(s.sock, s.log()) != POP_OK) return FailurePath(s);
    s.sock.Close();
    if (s.run.config.verbose) logprintf(s.log(), "+ POP3 session successfully terminated\n");
    return 1;
}

}  // namespace

int fetchemail(KerloRun &run) {
    const KerloConfig &cfg = run.config;
    PopSession s(run);
    if (cfg.pophost.empty() || cfg.popuser.empty() ||
        (cfg.poppass.empty() && cfg.poppasscmd.empty())) {
        logprintf(run.log, "POP3 hostname/username/password not defined\n");
        return FailurePath(s);
    }
    // The password (or token) is had before connecting: a password
    // command that fails costs no connection.
    if (!serverpassword(run.log, "POP3", cfg.poppasscmd, cfg.poppass, s.password))
        return FailurePath(s);
    const ServerSpec server{cfg.pophost, cfg.poptls, kPop3Port, kPop3TlsPort, "POP3"};
    if (!opensession(s.sock, run.log, server, cfg.tls, "Fetching email from", cfg.verbose))
        return FailurePath(s);
    if (getpopanswer(s.sock, run.log) != POP_OK) return FailurePath(s);
    std::string greeting = s.sock.szOutBuf;
    s.sock.ulTimeout = kDialogueTimeout;

    LoginResult login = pop3login(s.sock, run.log, cfg, greeting, s.password);
    wipesecret(s.password);
    if (login == LoginResult::Broken) return FailurePath(s);
    if (login == LoginResult::Refused) return ClosingPath(s);

    if (cfg.verbose) logprintf(run.log, "+ Getting message information...\n");
    if (!Command(s, "STAT\r\n")) return ClosingPath(s);
    long long count = 0, size = 0;
    int n = static_cast<int>(std::strlen(s.sock.szOutBuf));
    if (n >= 4) ReadTwoNumbers(s.sock.szOutBuf + 4, count, size);
    if (count < 0 || count > INT32_MAX) {
        logprintf(run.log, "POP3 host did not send valid answer\n");
        return ClosingPath(s);
    }
    if (count == 0) {
        logprintf(run.log, "There are no messages on the POP3 server.\n");
        return SignOff(s);
    }
    logprintf(run.log, "There are %lld messages (%lld bytes) on the POP3 server.\n", count, size);
    std::vector<msginfo> msglist;
    if (!ReadMessageList(s, count, msglist)) return ClosingPath(s);
    if (!OpenMessageFile(s)) return ClosingPath(s);
    if (!FetchAll(s, msglist)) return ClosingPath(s);

    bool stored = SecureMessageFile(s);
    if (s.progress.AverageRate() != 0)
        logprintf(run.log, "Average CPS fetching email: %u\n", s.progress.AverageRate());
    msglist.clear();
    ListResult listed = stored ? ListMessageFile(s) : kNotListed;
    if (listed == kListed) return SignOff(s);
    if (listed == kNotListed) std::remove(s.msgpath.c_str());
    // The stored messages are not safely reachable: withdraw the deletions
    // before signing off, or leave without QUIT when even that fails.
    if (!s.deleteSent || Command(s, "RSET\r\n")) return SignOff(s);
    logprintf(run.log, "Messages marked for deletion stay on the POP3 server\n");
    return FailurePath(s);
}

}  // namespace qv
