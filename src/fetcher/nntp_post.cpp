// nntp_post.cpp - postnews: the news replies of the packet to the NNTP
// server, one POST per article, each sent unchanged apart from line ends
// and dot-stuffing.
//
// Console and log: "Posting news to %s...", "* Posting article to %s" with
// the article's Newsgroups.  Screen only: "! NNTP server doesn't allow us
// to post" (the run ends; everything stays) and "! NNTP server did not
// accept message" (the article counts as handled; with BOUNCES Yes an
// article refused with 441 is first returned to its author as a notice).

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
#include "fetcher/password_command.h"
#include "fetcher/refusal_notice.h"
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
    ~NntpPostTransport() override { wipesecret(password_); }

    bool Connect() override {
        const KerloConfig &cfg = run_.config;
        if (!cfg.nntpuser.empty() &&
            !serverpassword(run_.log, "NNTP", cfg.nntppasscmd, cfg.nntppass, password_))
            return false;
        const ServerSpec server{cfg.nntphost, cfg.nntptls, kNntpPort, kNntpTlsPort, "NNTP"};
        if (!opensession(sock_, run_.log, server, cfg.tls, "Posting news to", cfg.verbose))
            return false;
        if (getnntpanswer(sock_, run_.log, 0) != 0) return false;
        sock_.ulTimeout = kDialogueTimeout;
        LoginResult login = nntplogin(sock_, run_.log, login_);
        if (login == LoginResult::Refused) Quit();
        return login == LoginResult::Done;
    }

    PostResult Post(const MessageSource &article, const char *path) override {
        KerloLog &log = run_.log;
        std::vector<std::string> groups = NewsgroupsOf(article);
        int answer = nntpcommand(sock_, log, login_, "POST\r\n", 0);
        if (answer < 0) return PostResult::Broken;
        if (answer != 0) {
            Screen("! NNTP server doesn't allow us to post\n");
            return PostResult::Stopped;
        }
        for (const std::string &g : groups)
            logprintf(log, "* Posting article to %s\n", PrintableText(g).c_str());
        if (!sendmessage(sock_, log, article, path, false, out_)) return PostResult::Broken;
        int code = 0;
        answer = getnntpanswer(sock_, log, 0, &code);
        if (answer < 0) return PostResult::Broken;
        if (answer == 0) return PostResult::Handled;
        Screen("! NNTP server did not accept message\n");
        if (code != kNntpPostingFailed || !run_.config.bounces) return PostResult::Handled;
        std::string author = originalsender(article);
        if (author.empty()) return PostResult::Handled;
        RefusalFacts facts;
        facts.what = "article";
        facts.server = "NNTP server " + run_.config.nntphost;
        facts.refused = groups;
        facts.answers.push_back({"", {sock_.szOutBuf}});
        return returntoauthor(run_, facts, article, author, false);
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
    std::string password_;  // NNTPUSER's, for a login the server asks for
    NntpLogin login_{run_.config, password_};
    std::string out_;  // the send buffer, its room reused from article to article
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
