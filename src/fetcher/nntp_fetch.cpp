// nntp_fetch.cpp - fetchnews: the new articles of every group in the
// newsgroup list file, one length-prefixed ("B") message file per group
// listed in AREAS under the group's name; on request (/list) first the
// server's group list, or the groups created since a date, into a file.
//
// Nothing fetched is ever lost and nothing is marked seen that was not
// stored: each group's message file is synced before its AREAS line is
// written, AREAS and the packet directory are synced before the newsgroup
// list file is replaced, and that file is replaced atomically (a new file
// synced and renamed over it).  After a failure the group in work keeps
// what was stored completely, and the list is rewritten with the progress
// so far, so the next run neither misses nor repeats an article.
//
// Console and log: "Fetching news from %s...", "* Fetching %s" per group,
// the count of new articles, the average rate; "! Wasn't able to select
// newsgroup %s - skipping" for a group the server refuses (it leaves the
// list file when the run completes); "(skipping news fetch)" on failure.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/durable.h"
#include "common/files.h"
#include "common/printable_text.h"
#include "common/soup_create.h"
#include "common/soup_index.h"
#include "common/soup_message.h"
#include "common/unique_fd.h"
#include "fetcher/dialogue.h"
#include "fetcher/dot_text.h"
#include "fetcher/fetcher_limits.h"
#include "fetcher/newsrc.h"
#include "fetcher/password_command.h"
#include "fetcher/nntp.h"
#include "fetcher/progress.h"
#include "fetcher/transfers.h"

namespace qv {
namespace {

bool IsEndLine(const char *line, int n) { return n == 3 && std::memcmp(line, ".\r\n", 3) == 0; }

struct NewsSession {
    KerloRun &run;
    Socket sock;
    // The new newsgroup list: the lines of the groups done so far, and the
    // lines of refused groups (dropped when the run completes).
    std::vector<std::string> done;
    std::vector<std::string> refused;
    // The next replacement of the list file, made at the start so that a
    // list that cannot be replaced is known before anything is fetched.
    std::string tmpPath;
    UniqueFd tmp;
    // The message file of the group in work.
    UniqueFile msgfile;
    std::string msgpath;
    long fileNumber = -1;
    off_t lastGood = 0;
    long records = 0;
    Progress progress;
    std::string password;  // NNTPUSER's, for a login the server asks for
    NntpLogin login{run.config, password};

    explicit NewsSession(KerloRun &r) : run(r) {}
    ~NewsSession() { wipesecret(password); }
    KerloLog &log() { return run.log; }
    const KerloConfig &cfg() const { return run.config; }
};

void WriteFailed(NewsSession &s, const std::string &path) {
    logprintf(s.log(), "Cannot write to %s: %s\n", path.c_str(), std::strerror(errno));
}

// The failure path: temporary list removed, socket closed.
int FailurePath(NewsSession &s) {
    if (s.tmp) {
        s.tmp.reset();
        std::remove(s.tmpPath.c_str());
    }
    if (s.sock.iSock >= 0) s.sock.Close();
    logprintf(s.log(), "(skipping news fetch)\n");
    return 0;
}

int ClosingPath(NewsSession &s) {
    sendquit(s.sock, s.log(), [&s] { getnntpanswer(s.sock, s.log(), 0); });
    return FailurePath(s);
}

// Creates the next replacement of the newsgroup list file beside it.
bool CreateTemporaryList(NewsSession &s) {
    const std::string &path = s.cfg().newsgroupsfile;
    if (CreateNumberedFile(path, "TMP", s.tmpPath, s.tmp) >= 0) return true;
    int err = errno;
    size_t sep = path.find_last_of("/\\");
    std::string shown = (sep == std::string::npos ? std::string() : path.substr(0, sep + 1)) +
                        "XXXXXXXX.TMP";
    logprintf(s.log(), "Temporary file %s can't be written: %s\n", shown.c_str(),
              std::strerror(err));
    return false;
}

// Writes the new newsgroup list to a temporary file, syncs it and renames
// it over the list file.  What it lists must already be on the disk.
bool ReplaceNewsrc(NewsSession &s, const std::vector<std::string> &lines) {
    const std::string &path = s.cfg().newsgroupsfile;
    if (!s.tmp && !CreateTemporaryList(s)) return false;
    bool ok = true;
    for (const std::string &line : lines) {
        const char *p = line.data();
        size_t left = line.size();
        while (ok && left > 0) {
            ssize_t n = ::write(s.tmp.get(), p, left);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) {
                p += n;
                left -= static_cast<size_t>(n);
            }
        }
    }
    ok = ok && SyncDescriptor(s.tmp.get());
    ok = s.tmp.Close() && ok;
    ok = ok && ::rename(s.tmpPath.c_str(), path.c_str()) == 0 && SyncDirectoryOf(path);
    if (!ok) {
        WriteFailed(s, s.tmpPath);
        std::remove(s.tmpPath.c_str());
    }
    return ok;
}

// Makes AREAS and the packet directory durable: the groups listed there may
// now be marked as seen.
bool SyncAreas(NewsSession &s) {
    std::string areas = s.cfg().soupdir + "AREAS";
    if (!exist(areas)) return SyncToDisk(s.cfg().soupdir);
    if (SyncToDisk(areas) && SyncToDisk(s.cfg().soupdir)) return true;
    WriteFailed(s, areas);
    return false;
}

// Ends the group's message file: cut back to its last complete record,
// synced, closed and listed in AREAS.  `listEmpty`: an empty file is listed
// too (a complete group whose articles were all refused).  False when the
// file could not be made durable or listed: it is then removed.
bool FinishGroupFile(NewsSession &s, const std::string &group, bool listEmpty) {
    FILE *f = s.msgfile.get();
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = ok && ::ftruncate(fileno(f), s.lastGood) == 0 && SyncDescriptor(fileno(f));
    if (!ok) WriteFailed(s, s.msgpath);
    ok = s.msgfile.Close() && ok;
    if (ok && (s.records > 0 || listEmpty)) {
        std::string areas = s.cfg().soupdir + "AREAS";
        if (AppendSoupIndexLine(areas,
                                FormatAreasNewsLine(static_cast<unsigned long>(s.fileNumber), group)))
            return true;
        logprintf(s.log(), "Cannot append to %s: %s\n", areas.c_str(), std::strerror(errno));
        ok = false;
    }
    std::remove(s.msgpath.c_str());
    return false;
}

// Writes the server's group list (LIST, or NEWGROUPS since the date) into
// the list output file.  False when the dialogue broke.
bool ListGroups(NewsSession &s) {
    const KerloConfig &cfg = s.cfg();
    UniqueFile out(std::fopen(cfg.listfilename.c_str(), "w"));
    if (!out) {
        logprintf(s.log(), "Cannot write to newsgroup list file %s\n", cfg.listfilename.c_str());
        return true;
    }
    std::string command = "LIST\r\n";
    if (cfg.listyear == 0) {
        logprintf(s.log(), "* Fetching newsgroup list into %s\n", cfg.listfilename.c_str());
    } else {
        unsigned yy = cfg.listyear % 100;
        logprintf(s.log(), "* Fetching new newsgroups since %02u-%02u-%02u %02u:%02u:%02u into %s\n",
                  yy, cfg.listmonth, cfg.listday, cfg.listhour, cfg.listmin, cfg.listsec,
                  cfg.listfilename.c_str());
        char text[64];
        std::snprintf(text, sizeof text, "NEWGROUPS %02u%02u%02u %02u%02u%02u\r\n", yy,
                      cfg.listmonth, cfg.listday, cfg.listhour, cfg.listmin, cfg.listsec);
        command = text;
    }
    int answer = nntpcommand(s.sock, s.log(), s.login, command, 0);
    if (answer < 0) return false;
    if (answer != 0) {
        logprintf(s.log(), "! Wasn't able to retrieve newsgroup list - skipping\n");
        return true;
    }
    bool lineStart = true;
    for (;;) {
        int n = s.sock.RecvTeol();
        if (n <= 0) {
            logprintf(s.log(), "Error fetching newsgroup list\n");
            return false;
        }
        char *line = s.sock.szOutBuf;
        bool wasStart = lineStart;
        lineStart = s.sock.iEol != 0;
        if (!wasStart) continue;  // the rest of an overlong line
        if (IsEndLine(line, n)) break;
        if (line[0] == '.') ++line;
        char *cr = std::strchr(line, '\r');
        bool noPosting = false;
        if (cr != nullptr) {
            noPosting = cr != line && (cr[-1] == 'n' || cr[-1] == 'N');
            *cr = 0;
        }
        line[std::strcspn(line, " \n")] = 0;
        std::fprintf(out.get(), "%s%s\n", line, noPosting ? " [no posting]" : "");
    }
    if (!out.Close())
        logprintf(s.log(), "Cannot write to newsgroup list file %s\n", cfg.listfilename.c_str());
    return true;
}

enum class GroupResult { Done, Refused, Broken };

// The ARTICLE loop of one group: articles first to last into the open
// message file; g.lastold follows every article stored.
bool FetchArticles(NewsSession &s, NewsrcLine &g, long first, long last) {
    long nextToSend = first;
    std::string batch;
    for (long n = first; n <= last; ++n) {
        if (nextToSend <= last && nextToSend - n <= kArticleWindow / 2) {
            batch.clear();
            for (; nextToSend <= last && nextToSend - n < kArticleWindow; ++nextToSend)
                batch += "ARTICLE " + std::to_string(nextToSend) + "\r\n";
            if (s.sock.Send(batch.data(), batch.size()) == -1) {
                socketerror(s.log(), s.sock, "Send");
                return false;
            }
        }
        s.progress.Show(static_cast<int>((n - first) * 100 / (last - first + 1)));
        int code = 0;
        int answer = getnntpanswer(s.sock, s.log(), 1, &code);
        if (answer < 0) return false;
        if (code == kNntpAuthRequired) {
            // Not an article the server lacks: passing over it would mark
            // it seen.  The run ends; the next one takes up here.
            logprintf(s.log(), "NNTP host returned error: %s",
                      PrintableLine(s.sock.szOutBuf).c_str());
            return false;
        }
        if (answer != 0) continue;  // an article the server does not have: passed over
        DotTextOptions options;
        int64_t stored = 0;
        switch (receivedottext(s.sock, s.log(), s.msgfile.get(), s.progress, options, stored)) {
            case DotTextResult::Stored:
                s.lastGood += static_cast<off_t>(kSoupLengthSize + stored);
                ++s.records;
                g.lastold = n;
                break;
            case DotTextResult::TooLarge:
                // Left unstored; the file goes on from its last record.
                if (fseeko(s.msgfile.get(), s.lastGood, SEEK_SET) != 0) return false;
                logprintf(s.log(), "! Article %ld is larger than a message file record - skipped\n",
                          n);
                break;
            case DotTextResult::WriteFailed:
                WriteFailed(s, s.msgpath);
                return false;
            case DotTextResult::Broken:
                return false;
        }
    }
    return true;
}

// GROUP and the new articles of one group of the list.
GroupResult FetchGroup(NewsSession &s, NewsrcLine &g) {
    logprintf(s.log(), "* Fetching %s\n", PrintableText(g.name).c_str());
    int answer = nntpcommand(s.sock, s.log(), s.login, "GROUP " + g.name + "\r\n", 0);
    if (answer < 0) return GroupResult::Broken;
    if (answer != 0) {
        logprintf(s.log(), "! Wasn't able to select newsgroup %s - skipping\n",
                  PrintableText(g.name).c_str());
        return GroupResult::Refused;
    }
    long count = 0, first = 0, last = 0;
    if (std::strlen(s.sock.szOutBuf) >= 4)
        std::sscanf(s.sock.szOutBuf + 4, "%ld %ld %ld", &count, &first, &last);
    if (last <= g.lastold) {
        count = 0;
    } else if (first <= g.lastold) {
        count = last - g.lastold;
        first = g.lastold + 1;
    }
    if (count <= 0 || first > last) {
        logprintf(s.log(), "There are no new messages in this newsgroup.\n");
        return GroupResult::Done;
    }
    logprintf(s.log(), "There are %ld new messages (%ld-%ld) in this newsgroup.\n", count, first,
              last);
    UniqueFd fd;
    s.fileNumber = CreateNumberedFile(s.cfg().soupdir, "MSG", s.msgpath, fd);
    if (s.fileNumber >= 0) s.msgfile.reset(::fdopen(fd.get(), "wb"));
    if (!s.msgfile) {
        if (s.fileNumber < 0) s.msgpath = s.cfg().soupdir + "*.MSG";
        WriteFailed(s, s.msgpath);
        return GroupResult::Broken;
    }
    fd.release();
    std::setvbuf(s.msgfile.get(), nullptr, _IOFBF, kFetchFileBuffer);
    s.lastGood = 0;
    s.records = 0;
    s.progress.StartAverage();
    long seen = g.lastold;
    bool fetched = FetchArticles(s, g, first, last);
    s.progress.Clear();
    // Articles count as seen only once their file is durable and listed.
    if (!FinishGroupFile(s, g.name, fetched)) {
        g.lastold = seen;
        return GroupResult::Broken;
    }
    if (s.progress.AverageRate() != 0)
        logprintf(s.log(), "Average CPS fetching news: %u\n", s.progress.AverageRate());
    return fetched ? GroupResult::Done : GroupResult::Broken;
}

// Reads every line of the newsgroup list file.
bool ReadNewsrc(NewsSession &s, std::vector<std::string> &lines) {
    UniqueFile file(std::fopen(s.cfg().newsgroupsfile.c_str(), "r"));
    if (!file) {
        logprintf(s.log(), "Newsgroups list file %s not found\n", s.cfg().newsgroupsfile.c_str());
        return false;
    }
    std::string line;
    while (ReadSoupIndexLine(file.get(), kMaxIndexLine, line)) lines.push_back(line);
    return true;
}

}  // namespace

int fetchnews(KerloRun &run) {
    const KerloConfig &cfg = run.config;
    NewsSession s(run);
    if (cfg.nntphost.empty()) {
        logprintf(run.log, "NNTP hostname not defined\n");
        return FailurePath(s);
    }
    std::vector<std::string> lines;
    if (!ReadNewsrc(s, lines)) return FailurePath(s);
    if (!cfg.testmode && !CreateTemporaryList(s)) return FailurePath(s);
    if (!cfg.nntpuser.empty() &&
        !serverpassword(run.log, "NNTP", cfg.nntppasscmd, cfg.nntppass, s.password))
        return FailurePath(s);
    const ServerSpec server{cfg.nntphost, cfg.nntptls, kNntpPort, kNntpTlsPort, "NNTP"};
    if (!opensession(s.sock, run.log, server, cfg.tls, "Fetching news from", cfg.verbose) ||
        getnntpanswer(s.sock, run.log, 0) != 0)
        return FailurePath(s);
    s.sock.ulTimeout = kDialogueTimeout;
    LoginResult login = nntplogin(s.sock, run.log, s.login);
    if (login == LoginResult::Broken) return FailurePath(s);
    if (login == LoginResult::Refused) return ClosingPath(s);
    if (cfg.listnews && !ListGroups(s)) return ClosingPath(s);

    bool pending = false;  // a list line differs from the list file
    for (size_t i = 0; i < lines.size(); ++i) {
        NewsrcLine g = ParseNewsrcLine(lines[i]);
        if (g.name.empty()) continue;
        long seen = g.lastold;
        GroupResult result = FetchGroup(s, g);
        if (result == GroupResult::Refused) {
            s.refused.push_back(lines[i] + "\n");
            continue;
        }
        // The list records each group's progress as soon as its articles are
        // durable and listed, so that neither a failure nor a killed run
        // makes the next run fetch them again.  Refused groups stay listed
        // until the run completes; groups not reached stay as they were.
        if (result == GroupResult::Done && g.lastold == seen) {
            s.done.push_back(FormatNewsrcLine(g));
            pending = true;
            continue;
        }
        bool stored = !cfg.testmode && SyncAreas(s);
        if (stored) {
            std::vector<std::string> out = s.done;
            out.insert(out.end(), s.refused.begin(), s.refused.end());
            out.push_back(FormatNewsrcLine(g));
            for (size_t j = i + 1; j < lines.size(); ++j) out.push_back(lines[j] + "\n");
            stored = ReplaceNewsrc(s, out);
        }
        if (result == GroupResult::Broken || (!cfg.testmode && !stored)) return ClosingPath(s);
        s.done.push_back(FormatNewsrcLine(g));
    }
    if (!cfg.testmode && (pending || !s.refused.empty()) && !ReplaceNewsrc(s, s.done))
        return ClosingPath(s);

    if (cfg.verbose) logprintf(run.log, "+ Signing off...\n");
    if (!sendcommand(s.sock, run.log, "QUIT\r\n")) return ClosingPath(s);
    if (getnntpanswer(s.sock, run.log, 0) != 0) return FailurePath(s);
    s.sock.Close();
    if (cfg.verbose) logprintf(run.log, "+ NNTP session successfully terminated\n");
    return 1;
}

}  // namespace qv
