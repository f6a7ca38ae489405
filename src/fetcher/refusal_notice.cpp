// refusal_notice.cpp - composing and storing the notice of a refusal.

#include "fetcher/refusal_notice.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "common/durable.h"
#include "common/printable_text.h"
#include "common/soup_create.h"
#include "common/soup_index.h"
#include "common/soup_message.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace qv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The value of the header `name` (continuation lines joined by a blank).
std::string HeaderValue(const MessageSource &message, std::string_view name) {
    MessageLines lines = message.Lines();
    std::string_view line;
    std::string value;
    bool in = false, found = false;
    // The search ends at the empty line after the header, so body text that looks like a header is
    // not found.
    while (lines.Next(line) && !isemptyline(line)) {
        std::string_view text = WithoutLineEnd(line);
        // Only a continuation of the wanted header is joined: "Subject: Re: a" followed by a tab
        // and "b" gives "Re: a b".
        if (in && !text.empty() && IsBlank(text[0])) {
            value += ' ';
            value += Trimmed(text);
            continue;
        }
        in = false;
        // The first header of that name wins. The size test comes first so that the index of the
        // colon is in range, and the colon keeps "From" from matching a longer name.
        if (!found && text.size() > name.size() && StartsWithNoCase(text, name) &&
            text[name.size()] == ':') {
            value = std::string(Trimmed(text.substr(name.size() + 1)));
            in = found = true;
        }
    }
    return value;
}

void AddIndented(std::string &out, std::string_view line) {
    out += "    ";
    out += PrintableText(WithoutLineEnd(line));
    out += '\n';
}

}  // namespace

std::string originalsender(const MessageSource &message) { return HeaderValue(message, "From"); }

std::string composenotice(const RefusalFacts &facts, const MessageSource &message,
                          const std::string &hostname, std::time_t now, unsigned serial) {
    const std::string host = hostname.empty() ? "localhost" : hostname;
    std::tm tm{};
    localtime_r(&now, &tm);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S %z", &tm);
    // HeaderValue has already joined the continuation lines, so the subject fits on one header
    // line of the notice.
    std::string subject = HeaderValue(message, "Subject");
    // Compares the text; a plain == on the two char pointers would compare addresses. Any other
    // value gets the article wording.
    const bool mail = std::string_view(facts.what) == "mail";

    std::string out;
    out += "From: Mail Delivery System <MAILER-DAEMON@" + host + ">\n";
    out += "To: " + originalsender(message) + "\n";
    out += std::string(mail ? "Subject: Undelivered mail: " : "Subject: Article not posted: ") +
           PrintableText(subject) + "\n";
    out += std::string("Date: ") + date + "\n";
    // The process id separates two runs within the same second: time 1000, process 42 and serial 3
    // on localhost give "kerlo-refusal.1000.42.3@localhost".
    out += "Message-ID: <kerlo-refusal." + std::to_string(now) + "." +
           std::to_string(::getpid()) + "." + std::to_string(serial) + "@" + host + ">\n";
    out += "Auto-Submitted: auto-replied\n";
    // This empty line ends the notice's own header; the original header further down is therefore
    // plain body text.
    out += "\n";
    out += "The " + facts.server + " refused your " + facts.what + " for good";
    out += mail ? "; it was not delivered to the recipients below.\n"
                : "; it was not posted to the newsgroups below.\n";
    out += "\n";
    out += mail ? "Refused recipients:\n" : "Newsgroups:\n";
    for (const std::string &r : facts.refused) AddIndented(out, r);
    if (facts.hiddenRefused > 0)
        out += "    (and " + std::to_string(facts.hiddenRefused) + " Bcc recipients)\n";
    out += "\n";
    out += "The server's answer:\n";
    for (const Refusal &r : facts.answers) {
        // An empty recipient means the answer concerns the whole message, so no "to" line precedes
        // it.
        if (!r.recipient.empty()) AddIndented(out, "to " + r.recipient + ":");
        for (const std::string &line : r.answer) AddIndented(out, line);
    }
    out += "\n";
    out += std::string("The header of your ") + facts.what + ":\n";
    MessageLines lines = message.Lines();
    std::string_view line;
    bool hidden = false;
    while (lines.Next(line) && !isemptyline(line)) {
        // Bcc lines name recipients no other may see.
        if (StartsWithNoCase(line, "Bcc:")) {
            hidden = true;
            continue;
        }
        // Continuation lines of a Bcc header hold recipients too: after "Bcc: ann," the line "
        // bob" is dropped as well, until a line starts without a blank.
        if (hidden && IsBlank(line[0])) continue;
        hidden = false;
        AddIndented(out, line);
    }
    return out;
}

// The notice is written, synced and closed before AREAS names it, so the index does not point to a
// half-written file.
bool writenotice(const std::string &soupdir, const std::string &text, std::string &path) {
    UniqueFd fd;
    long number = CreateNumberedFile(soupdir, "MSG", path, fd);
    if (number < 0) return false;
    UniqueFile file(::fdopen(fd.get(), "wb"));
    if (!file) {
        // Closing and removing may change errno, so the cause of the failure is kept across them.
        int err = errno;
        fd.reset();
        std::remove(path.c_str());
        errno = err;
        return false;
    }
    // The stream now owns the descriptor; without the release it would be closed twice.
    fd.release();
    FILE *f = file.get();
    // The flush has to precede the sync, which only reaches data that has left the stream's
    // buffer. The chain stops at the first failing step.
    bool ok = WriteSoupLength(f, static_cast<uint32_t>(text.size())) &&
              std::fwrite(text.data(), 1, text.size(), f) == text.size() &&
              std::fflush(f) == 0 && SyncDescriptor(fileno(f));
    int err = errno;
    // Close stands first so that it runs even after a failed write, and its own failure counts as
    // well.
    ok = file.Close() && ok;
    if (ok) {
        std::string areas = soupdir + "AREAS";
        // Once the line is in AREAS the file stays, even when a sync fails and the result is
        // false; removing it would leave an entry without a file.
        if (AppendSoupIndexLine(areas, FormatAreasMailLine(static_cast<unsigned long>(number))))
            return SyncToDisk(areas) && SyncToDisk(soupdir);
        err = errno;
    }
    // A file that is not listed is never imported: it goes again.
    std::remove(path.c_str());
    // The removal may have changed errno, so it is set again; EIO stands in when no cause was
    // recorded, so a failure does not report zero.
    errno = err != 0 ? err : EIO;
    return false;
}

}  // namespace qv
