// nntp_post.cpp - postnews: the news replies of the packet to the NNTP
// server, one POST per article, each sent unchanged apart from line ends
// and dot-stuffing.
//
// Console and log: "Posting news to %s...", "* Posting article to %s" with
// the article's Newsgroups.  Screen only: "! NNTP server doesn't allow us
// to post" (the run ends; everything stays) and "! NNTP server did not
// accept message" (the article counts as handled).

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/printable_text.h"
#include "common/text.h"
#include "fetcher/dialogue.h"
#include "fetcher/fetcher_limits.h"
#include "fetcher/kerlo_config.h"
#include "fetcher/message_text.h"
#include "fetcher/nntp.h"
#include "fetcher/reply_poster.h"
#include "fetcher/transfers.h"

namespace qv {
namespace {

// The Newsgroups header texts of an article (after the name and blanks,
// without the line end); a Newsgroups line in the body does not count.
std::vector<std::string> NewsgroupsOf(const MessageSource &article) {
    std::vector<std::string> groups;
    MessageLines lines = article.Lines();
    std::string_view line;
    while (lines.Next(line) && !isemptyline(line)) {
        if (!StartsWithNoCase(line, "Newsgroups:")) continue;
        line.remove_prefix(11);
        while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
        size_t cut = line.find_first_of("\r\n");
        groups.emplace_back(line.substr(0, cut));
    }
    return groups;
}

void Screen(const char *text) {
    std::fputs(text, stdout);
    flushconsole();
}

class NntpPostTransport : public ReplyTransport {
  public:
    explicit NntpPostTransport(KerloRun &run) : run_(run) {}

    bool Connect() override {
        const KerloConfig &cfg = run_.config;
        if (!opensession(sock_, run_.log, cfg.nntphost, kNntpPort, "Posting news to", "NNTP",
                         cfg.verbose))
            return false;
        if (getnntpanswer(sock_, run_.log, 0) != 0) return false;
        sock_.ulTimeout = kDialogueTimeout;
        return true;
    }

    PostResult Post(FILE *file, const char *path, int64_t start, int64_t end) override {
        KerloLog &log = run_.log;
        MessageSource article(file, start, end);
        std::vector<std::string> groups = NewsgroupsOf(article);
        if (!sendcommand(sock_, log, "POST\r\n")) return PostResult::Broken;
        int answer = getnntpanswer(sock_, log, 0);
        if (answer < 0) return PostResult::Broken;
        if (answer != 0) {
            Screen("! NNTP server doesn't allow us to post\n");
            return PostResult::Stopped;
        }
        for (const std::string &g : groups)
            logprintf(log, "* Posting article to %s\n", PrintableText(g).c_str());
        if (!sendmessage(sock_, log, article, path, false)) return PostResult::Broken;
        answer = getnntpanswer(sock_, log, 0);
        if (answer < 0) return PostResult::Broken;
        if (answer != 0) Screen("! NNTP server did not accept message\n");
        return PostResult::Handled;
    }

    bool SignOff() override {
        if (!sendcommand(sock_, run_.log, "QUIT\r\n") || getnntpanswer(sock_, run_.log, 0) != 0)
            return false;
        sock_.Close();
        if (run_.config.verbose) logprintf(run_.log, "+ NNTP session successfully terminated\n");
        return true;
    }

    void Quit() override {
        sendquit(sock_, run_.log, [this] { getnntpanswer(sock_, run_.log, 0); });
    }

    void Close() override {
        if (sock_.iSock >= 0) sock_.Close();
    }

  private:
    KerloRun &run_;
    Socket sock_;
};

}  // namespace

int postnews(KerloRun &run) {
    const KerloConfig &cfg = run.config;
    if (cfg.nntphost.empty()) {
        logprintf(run.log, "NNTP hostname not defined\n");
        run.killreplies = 0;
        logprintf(run.log, "(skipping news post)\n");
        return 0;
    }
    const PosterKind kind{"news",
                          "mail",
                          cfg.transfer[EMAIL][POST] != 0,
                          "Email found --- will keep REPLIES file\n",
                          false,
                          "+ No REPLIES file found, not posting any news\n",
                          "+ No news messages to be posted\n",
                          "(skipping news post)\n"};
    NntpPostTransport transport(run);
    return postreplies(run, kind, transport);
}

}  // namespace qv
